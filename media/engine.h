// The operations of the Ondrix audio matrix engine that KXMedia calls, one per native method.
//
// Every operation uses the stdcall convention and takes 32-bit arguments only: ints, 32-bit
// floats, addresses of out cells, addresses of 8-bit text, and text buffers followed by
// their capacity. Every operation but oxCreateMatrix takes the matrix reference first.
// Operations 3, 4, 5, 6, 9 and 12 answer with their int result; all others return an
// engine status, 0 for success, after which every out cell and text buffer is written.
//
// On Windows they are imported from Ondrix.dll by ordinal only: the ordinal ends each
// declaration's line (as "// @N") and the import library's .def is generated from these
// lines, so the list exists once. On Linux they bind by name to libOndrix.so.
#pragma once

#include <cstdint>

#if defined(_WIN32)
// On 32-bit Windows the callee pops its own arguments, so each declaration below must list exactly
// the engine's argument bytes. x64 Windows compilers accept and ignore the keyword, and elsewhere
// it expands to nothing, so the platform's default convention applies.
#define KX_ENGINE_CALL __stdcall
#else
#define KX_ENGINE_CALL
#endif

using MatrixRef = std::int32_t;     // the engine's opaque value for one matrix
using EngineStatus = std::int32_t;  // 0 for success; any other value is the engine's failure code

// Each float takes one 4-byte stack slot, like each int, so oxSetInputVolume's four arguments come
// to 16 bytes popped by the engine. A wider float would break that count on 32-bit Windows and
// change the size of the Get*Volume out cells.
static_assert(sizeof(float) == 4, "volumes cross the engine boundary as 32-bit floats");

// Capacity of the text buffers handed to the engine; texts it writes fit, terminator included.
constexpr std::int32_t kEngineTextCapacity = 500;

extern "C" {

// Matrix topology and catalogues.
EngineStatus KX_ENGINE_CALL oxCreateMatrix(std::int32_t a, std::int32_t b, std::int32_t c, MatrixRef* cell);  // @1
// The .def generator reads the ordinal at each line's end. When rewrapping, keep it as the last
// text of the declaration's last line, and keep each number unique, since on Windows the name
// binds to whatever entry point carries that ordinal.
EngineStatus KX_ENGINE_CALL oxDeleteMatrix(MatrixRef matrix);                                                 // @2
// Returns its int result directly rather than a status, so there is no out cell and no
// 0-for-success test to make.
std::int32_t KX_ENGINE_CALL oxGetMatrixNofInputs(MatrixRef matrix, std::int32_t a);                           // @3
std::int32_t KX_ENGINE_CALL oxGetMatrixNofOutputs(MatrixRef matrix, std::int32_t a);                          // @4
std::int32_t KX_ENGINE_CALL oxGetMatrixInputType(MatrixRef matrix, std::int32_t input);                       // @5
std::int32_t KX_ENGINE_CALL oxGetMatrixOutputType(MatrixRef matrix, std::int32_t output);                     // @6
// Takes six 4-byte arguments, so the callee pops 24 bytes on 32-bit Windows. value goes in by
// value here, while the matching getter takes the address of a cell for it.
EngineStatus KX_ENGINE_CALL oxSetMatrixInputConnection(MatrixRef matrix, std::int32_t a, std::int32_t b, std::int32_t c,
                                                       std::int32_t d, std::int32_t value);  // @7
// Only a 0 status guarantees that value was written, so test the returned status before reading
// the cell.
EngineStatus KX_ENGINE_CALL oxGetMatrixInputConnection(MatrixRef matrix, std::int32_t a, std::int32_t b, std::int32_t c,
                                                       std::int32_t d, std::int32_t* value);  // @8
std::int32_t KX_ENGINE_CALL oxGetMatrixNofCodecFormats(MatrixRef matrix);                     // @9
// Pass kEngineTextCapacity as capacity so the longest text and its terminator fit. After a 0
// status, describeCodecFormat joins this text and the value cell as "<text>,<cell>".
EngineStatus KX_ENGINE_CALL oxGetMatrixCodecFormatDescription(MatrixRef matrix, std::int32_t format, char* text,
                                                              std::int32_t capacity, std::int32_t* value);  // @10
// fileName is passed as the address of terminated 8-bit text. Both first and second are written
// only on a 0 status.
EngineStatus KX_ENGINE_CALL oxGetMatrixAudioFileDescription(MatrixRef matrix, const char* fileName, std::int32_t* first,
                                                            std::int32_t* second);  // @11
std::int32_t KX_ENGINE_CALL oxGetMatrixNofProcessors(MatrixRef matrix);             // @12
// capacity tells the engine the size of text, and a buffer of kEngineTextCapacity bytes holds any
// name it writes, terminator included.
EngineStatus KX_ENGINE_CALL oxGetMatrixProcessorName(MatrixRef matrix, std::int32_t processor, char* text,
                                                     std::int32_t capacity);  // @13
// Unlike the matrix-wide counts, this count comes back through a cell alongside a status, so check
// for 0 before using count.
EngineStatus KX_ENGINE_CALL oxGetMatrixProcessorNofParams(MatrixRef matrix, std::int32_t processor,
                                                          std::int32_t* count);  // @14
// processor and param select the name. The text buffer and its capacity follow in that order,
// under the same sizing rule as the processor name.
EngineStatus KX_ENGINE_CALL oxGetMatrixProcessorParamName(MatrixRef matrix, std::int32_t processor, std::int32_t param,
                                                          char* text, std::int32_t capacity);  // @15
// min and max are two separate cells, both written on a 0 status. The five 4-byte arguments make
// 20 bytes on 32-bit Windows.
EngineStatus KX_ENGINE_CALL oxGetMatrixProcessorParamMinMax(MatrixRef matrix, std::int32_t processor,
                                                            std::int32_t param, std::int32_t* min,
                                                            std::int32_t* max);  // @16

// Inputs.
EngineStatus KX_ENGINE_CALL oxSetInputState(MatrixRef matrix, std::int32_t input, std::int32_t b,
                                            std::int32_t value);  // @17
// The same input and b as in oxSetInputState select the state; value receives it only on a 0
// status.
EngineStatus KX_ENGINE_CALL oxGetInputState(MatrixRef matrix, std::int32_t input, std::int32_t b,
                                            std::int32_t* value);                                                 // @18
// Because the prototype is visible, value goes as a 32-bit float in one slot and is not widened to
// double. That makes 16 bytes of arguments in all.
EngineStatus KX_ENGINE_CALL oxSetInputVolume(MatrixRef matrix, std::int32_t input, std::int32_t b, float value);  // @19
// value is the address of a 32-bit float cell, written on a 0 status.
EngineStatus KX_ENGINE_CALL oxGetInputVolume(MatrixRef matrix, std::int32_t input, std::int32_t b,
                                             float* value);                                                   // @20
EngineStatus KX_ENGINE_CALL oxSetInputMeterPoint(MatrixRef matrix, std::int32_t input, std::int32_t value);   // @21
EngineStatus KX_ENGINE_CALL oxGetInputMeterPoint(MatrixRef matrix, std::int32_t input, std::int32_t* value);  // @22
// left and right are separate cells, and a 0 status means both were written.
EngineStatus KX_ENGINE_CALL oxGetInputMeterValue(MatrixRef matrix, std::int32_t input, std::int32_t* left,
                                                 std::int32_t* right);  // @23
// value receives the processor index only when the status is 0.
EngineStatus KX_ENGINE_CALL oxGetInputProcessorIndex(MatrixRef matrix, std::int32_t input, std::int32_t b,
                                                     std::int32_t* value);  // @24
EngineStatus KX_ENGINE_CALL oxInsertInputProcessor(MatrixRef matrix, std::int32_t input, std::int32_t b,
                                                   std::int32_t c);                                        // @25
EngineStatus KX_ENGINE_CALL oxRemoveInputProcessor(MatrixRef matrix, std::int32_t input, std::int32_t b);  // @26
// Five 4-byte arguments make 20 bytes. value goes in by value, while oxGetInputProcessorParamValue
// returns it through a cell.
EngineStatus KX_ENGINE_CALL oxSetInputProcessorParamValue(MatrixRef matrix, std::int32_t input, std::int32_t b,
                                                          std::int32_t c, std::int32_t value);  // @27
EngineStatus KX_ENGINE_CALL oxGetInputProcessorParamValue(MatrixRef matrix, std::int32_t input, std::int32_t b,
                                                          std::int32_t c, std::int32_t* value);  // @28
// Seven arguments, ending with the text buffer and its capacity, make 28 bytes on 32-bit Windows.
// text holds a usable value only after a 0 status.
EngineStatus KX_ENGINE_CALL oxGetInputProcessorParamValueText(MatrixRef matrix, std::int32_t input, std::int32_t b,
                                                              std::int32_t c, std::int32_t d, char* text,
                                                              std::int32_t capacity);                           // @29
EngineStatus KX_ENGINE_CALL oxSetInputLivePriority(MatrixRef matrix, std::int32_t input, std::int32_t value);   // @30
EngineStatus KX_ENGINE_CALL oxGetInputLivePriority(MatrixRef matrix, std::int32_t input, std::int32_t* value);  // @31
EngineStatus KX_ENGINE_CALL oxSetInputLiveMode(MatrixRef matrix, std::int32_t input, std::int32_t value);       // @32
EngineStatus KX_ENGINE_CALL oxGetInputLiveMode(MatrixRef matrix, std::int32_t input, std::int32_t* value);      // @33
// text and capacity follow the rule of the other text operations: kEngineTextCapacity bytes hold
// any name the engine writes.
EngineStatus KX_ENGINE_CALL oxGetInputLiveName(MatrixRef matrix, std::int32_t input, char* text,
                                               std::int32_t capacity);  // @34
// fileName is terminated 8-bit text, not a wide string, passed as a 32-bit address.
EngineStatus KX_ENGINE_CALL oxStartInputMessageFile(MatrixRef matrix, std::int32_t input, const char* fileName,
                                                    std::int32_t c);                       // @35
EngineStatus KX_ENGINE_CALL oxStopInputMessageFile(MatrixRef matrix, std::int32_t input);  // @36
EngineStatus KX_ENGINE_CALL oxGetInputMessagePlaybackState(MatrixRef matrix, std::int32_t input,
                                                           std::int32_t* value);                                // @37
// Ordinals are taken as written rather than counted from their position, which is why this line
// carries 39 after 37.
EngineStatus KX_ENGINE_CALL oxSetInputOscFrequency(MatrixRef matrix, std::int32_t input, std::int32_t value);   // @39
EngineStatus KX_ENGINE_CALL oxGetInputOscFrequency(MatrixRef matrix, std::int32_t input, std::int32_t* value);  // @40
EngineStatus KX_ENGINE_CALL oxSetInputOscType(MatrixRef matrix, std::int32_t input, std::int32_t value);        // @41
EngineStatus KX_ENGINE_CALL oxGetInputOscType(MatrixRef matrix, std::int32_t input, std::int32_t* value);       // @42
// s is passed as the address of 8-bit text, as the file names are.
EngineStatus KX_ENGINE_CALL oxStartInputStream(MatrixRef matrix, std::int32_t input, const char* s,
                                               std::int32_t c);                                                   // @43
EngineStatus KX_ENGINE_CALL oxStopInputStream(MatrixRef matrix, std::int32_t input);                              // @44
EngineStatus KX_ENGINE_CALL oxGetInputStreamState(MatrixRef matrix, std::int32_t input, std::int32_t* value);     // @45
EngineStatus KX_ENGINE_CALL oxSetInputStreamPriority(MatrixRef matrix, std::int32_t input, std::int32_t value);   // @46
EngineStatus KX_ENGINE_CALL oxGetInputStreamPriority(MatrixRef matrix, std::int32_t input, std::int32_t* value);  // @47

// Outputs.
EngineStatus KX_ENGINE_CALL oxSetOutputState(MatrixRef matrix, std::int32_t output, std::int32_t b,
                                             std::int32_t value);  // @48
// The same output and b as in oxSetOutputState select the state, and value receives it on a 0
// status.
EngineStatus KX_ENGINE_CALL oxGetOutputState(MatrixRef matrix, std::int32_t output, std::int32_t b,
                                             std::int32_t* value);  // @49
// As in oxSetInputVolume, value takes one 4-byte float slot, and the engine pops 16 bytes on
// 32-bit Windows.
EngineStatus KX_ENGINE_CALL oxSetOutputVolume(MatrixRef matrix, std::int32_t output, std::int32_t b,
                                              float value);  // @50
EngineStatus KX_ENGINE_CALL oxGetOutputVolume(MatrixRef matrix, std::int32_t output, std::int32_t b,
                                              float* value);                                                    // @51
EngineStatus KX_ENGINE_CALL oxSetOutputMeterPoint(MatrixRef matrix, std::int32_t output, std::int32_t value);   // @52
EngineStatus KX_ENGINE_CALL oxGetOutputMeterPoint(MatrixRef matrix, std::int32_t output, std::int32_t* value);  // @53
// left and right are written together, and only when the status is 0.
EngineStatus KX_ENGINE_CALL oxGetOutputMeterValue(MatrixRef matrix, std::int32_t output, std::int32_t* left,
                                                  std::int32_t* right);  // @54
EngineStatus KX_ENGINE_CALL oxGetOutputProcessorIndex(MatrixRef matrix, std::int32_t output, std::int32_t b,
                                                      std::int32_t* value);  // @55
EngineStatus KX_ENGINE_CALL oxInsertOutputProcessor(MatrixRef matrix, std::int32_t output, std::int32_t b,
                                                    std::int32_t c);                                         // @56
EngineStatus KX_ENGINE_CALL oxRemoveOutputProcessor(MatrixRef matrix, std::int32_t output, std::int32_t b);  // @57
EngineStatus KX_ENGINE_CALL oxSetOutputProcessorParamValue(MatrixRef matrix, std::int32_t output, std::int32_t b,
                                                           std::int32_t c, std::int32_t value);  // @58
EngineStatus KX_ENGINE_CALL oxGetOutputProcessorParamValue(MatrixRef matrix, std::int32_t output, std::int32_t b,
                                                           std::int32_t c, std::int32_t* value);  // @59
// text is written only on a 0 status, and capacity must give the real size of text so the engine
// stays inside it.
EngineStatus KX_ENGINE_CALL oxGetOutputProcessorParamValueText(MatrixRef matrix, std::int32_t output, std::int32_t b,
                                                               std::int32_t c, std::int32_t d, char* text,
                                                               std::int32_t capacity);  // @60
EngineStatus KX_ENGINE_CALL oxGetOutputLiveName(MatrixRef matrix, std::int32_t output, char* text,
                                                std::int32_t capacity);  // @61
// fileName is 8-bit text passed as an address, the same as in oxStartInputMessageFile.
EngineStatus KX_ENGINE_CALL oxStartOutputRecordFile(MatrixRef matrix, std::int32_t output, const char* fileName,
                                                    std::int32_t c);                                             // @62
EngineStatus KX_ENGINE_CALL oxStopOutputRecordFile(MatrixRef matrix, std::int32_t output);                       // @63
// value receives the recording state only when the status is 0.
EngineStatus KX_ENGINE_CALL oxGetOutputRecordState(MatrixRef matrix, std::int32_t output, std::int32_t* value);  // @64
EngineStatus KX_ENGINE_CALL oxStartOutputStream(MatrixRef matrix, std::int32_t output, const char* s,
                                                std::int32_t c);                                                 // @65
EngineStatus KX_ENGINE_CALL oxStopOutputStream(MatrixRef matrix, std::int32_t output);                           // @66
// value receives the stream state only when the status is 0.
EngineStatus KX_ENGINE_CALL oxGetOutputStreamState(MatrixRef matrix, std::int32_t output, std::int32_t* value);  // @67

}  // extern "C"
