/*
 * Joins a codec format's text and its int cell with a comma, into a buffer sized so the result is
 * never cut.
 */
#include "media/codec_format.h"

#include "jni/format.h"

namespace kx {

const char* describeCodecFormat(CodecFormatDescription& description, const char* text, std::int32_t cell) {
    return formatInto(description.text, sizeof description.text, "%.*s,%d", static_cast<int>(kCodecFormatTextLength),
                      text, static_cast<int>(cell));
}

}  // namespace kx
