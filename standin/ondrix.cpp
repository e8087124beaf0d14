// Stand-in for the Ondrix audio matrix engine, which this machine does not have: a small
// model of matrices (channels, connections, processor chains, settings, playback states)
// and a catalogue of codec formats and processors, enough to answer every operation
// consistently, plus the test controls of control.h. One lock guards everything, so calls
// from several threads at once, on one matrix or many, are served one after another (a call
// held inside the engine by a test waits without it). References are never used twice, so a
// call on a deleted matrix is told from one on a matrix that never was.
#include "media/engine.h"
#include "standin/control.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// This engine's status codes.
constexpr EngineStatus kOk = 0;
// Every failure is negative, so an operation that answers a count or a type as its return value
// (ordinals 3, 4, 5, 6, 9 and 12) uses these same codes, told from an answer by sign. For example,
// a count of inputs on an unknown matrix comes back as -1.
constexpr EngineStatus kUnknownMatrix = -1;
constexpr EngineStatus kOutOfRange = -2;
constexpr EngineStatus kInvalidValue = -3;
constexpr EngineStatus kNoSuchFile = -4;
constexpr EngineStatus kTextTooLong = -5;

// Inputs and outputs of a new matrix must each number from 1 to this. oxCreateMatrix answers
// kInvalidValue for 0 or 65 and leaves its out cell unwritten.
constexpr std::int32_t kMaxChannels = 64;
// Both connection operations accept only sides c and d of 0 or 1; 2 answers kOutOfRange.
constexpr std::int32_t kChannelSides = 2;  // left and right of a connection

// --- Catalogue -------------------------------------------------------------------------

struct Param {
    const char* name;
    // The bounds are inclusive: setParamValue and paramValueText accept min and max themselves,
    // and insertProcessor starts each parameter of a new entry at min.
    std::int32_t min, max;
    // paramValueText appends this directly after the decimal value, so -6 with " dB" reads "-6 dB"
    // and 4 with ":1" reads "4:1".
    const char* unit;
};
// A processor's position in processors() is its identity: insertProcessor takes it, ChainEntry
// keeps it, processorIndex answers it and onParam looks its parameters up by it.
struct Processor {
    const char* name;
    std::vector<Param> params;
};
struct CodecFormat {
    std::string description;
    std::int32_t value;  // sample rate
};

// A function-local static is built once, on first use, even when the first calls come from several
// threads, and is only read after that.
const std::vector<Processor>& processors() {
    // The order fixes the indices: Gain is 0 with one parameter, the next entry is 1 with two, and
    // Compresseur is 2 with three.
    static const std::vector<Processor> catalogue = {
        {"Gain", {{"Niveau", -96, 12, " dB"}}},
        {"\xC9galiseur", {{"Graves", -12, 12, " dB"}, {"Aigus", -12, 12, " dB"}}},
        {"Compresseur", {{"Seuil", -60, 0, " dB"}, {"Taux", 1, 20, ":1"}, {"Attaque", 1, 500, " ms"}}},
    };
    return catalogue;
}

const std::vector<CodecFormat>& codecFormats() {
    static const std::vector<CodecFormat> catalogue = [] {
        std::string longest = "Format de test dont la description remplit le tampon du texte";
        // The seed text is padded with dots or cut to exactly kEngineTextCapacity - 1 bytes, so
        // with its terminator it fills a buffer of kEngineTextCapacity to the last byte and fits
        // no shorter buffer.
        longest.resize(kEngineTextCapacity - 1, '.');
        // There are four formats, so oxGetMatrixNofCodecFormats answers 4: two ordinary ones, one
        // with an empty description and rate 0, and the full-length one with the lowest int as its
        // rate.
        return std::vector<CodecFormat>{
            {"PCM 16 bits 48 kHz", 48000},
            {"G.711 loi A (t\xE9l\xE9phonie)", 8000},
            {"", 0},
            {longest, INT_MIN},
        };
    }();
    return catalogue;
}

// --- Model -----------------------------------------------------------------------------

struct ChainEntry {
    // Always a valid catalogue index, since insertProcessor checks it before creating the entry;
    // onParam indexes the catalogue with it unchecked.
    std::int32_t processor;
    // Sized once at insertion to the processor's parameter count and never resized, so a parameter
    // index checked against the catalogue is valid here too.
    std::vector<std::int32_t> values;  // one per parameter of the processor
};

// Each chain is ordered by position, 0 first. The file and stream states change only through start
// and stop; every other per-channel value lives in Matrix::settings.
struct Channel {
    std::vector<ChainEntry> chain;
    std::int32_t fileState = 0;  // message file playing (inputs) or recording (outputs)
    std::int32_t streamState = 0;
};

// Cast to an int in settings keys, input is 0 and output is 1, so the same index on each side
// keeps separate values.
enum class Side { input, output };

// The channel vectors are sized at creation to inputs and outputs and never resized, so
// onChannel's bound check against their size matches the counts.
struct Matrix {
    std::int32_t inputs, outputs, rate;
    std::vector<Channel> inputChannels, outputChannels;
    // Set/get pairs keep their value under the setter's ordinal and the leading parameters.
    std::map<std::array<std::int32_t, 5>, std::int32_t> settings;

    std::vector<Channel>& channels(Side side) { return side == Side::input ? inputChannels : outputChannels; }
    // find rather than operator[], so reading never creates an entry. unset is what the caller
    // answers for a value never stored.
    std::int32_t setting(std::array<std::int32_t, 5> key, std::int32_t unset) const {
        auto found = settings.find(key);
        return found == settings.end() ? unset : found->second;
    }
};

// A type follows from the index alone: input 4 is type 1 (4 % 3) and output 3 is type 1 (3 % 2).
// Indices reach these only after a bound check or from a loop starting at 0, so they are never
// negative here.
std::int32_t inputType(std::int32_t input) { return input % 3; }     // line, file player, oscillator
std::int32_t outputType(std::int32_t output) { return output % 2; }  // line, recorder

// The copy goes through memcpy rather than a pointer cast, which would break the aliasing rules.
// floatBits and bitsFloat undo each other, so a volume stored as bits comes back bit for bit.
std::int32_t floatBits(float value) {
    std::int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
float bitsFloat(std::int32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// capacity counts the terminator: "Gain" needs 5 bytes, and with capacity 4 the answer is
// kTextTooLong and area is left untouched. capacity < 1 is tested first, so a negative capacity
// never reaches the conversion to size_t.
EngineStatus putText(char* area, std::int32_t capacity, const std::string& text) {
    if (capacity < 1 || text.size() + 1 > static_cast<size_t>(capacity)) return kTextTooLong;
    std::memcpy(area, text.c_str(), text.size() + 1);
    return kOk;
}

// --- Controls and records ----------------------------------------------------------------

struct Record {
    // calls adds up across calls since the last reset; every other field describes only the latest
    // call.
    int calls = 0;
    std::vector<long long> arguments;
    // Tells a null text from an empty one: standinLastText answers -1 for the first and 0 for the
    // second.
    bool hasText = false;
    std::string text;
    long long entered = 0, returned = 0;  // the last call's stamps (see eventClock)
};

// A one-shot instruction for the next call of one ordinal, which serve swaps for a default at
// entry. status matters only for fail.
struct Control {
    enum Kind { none, fail, silent } kind = none;
    std::int32_t status = 0;
};

// Guards every global below, the hold fields included. A held call gives the lock up while it
// sleeps, so other calls and the test controls go on meanwhile.
std::mutex engineLock;
// Deleting erases the entry but leaves nextReference alone; deletedMatrix detects that gap between
// issued and remaining references.
std::map<MatrixRef, Matrix> matrices;
// References are opaque to the bridge; these start negative, as an int, to show it.
constexpr MatrixRef kFirstReference = INT_MIN + 0x101;
// Advanced only by a successful create, so a reference is never issued twice, and every value from
// kFirstReference up to it was once a matrix.
MatrixRef nextReference = kFirstReference;
std::map<int, Record> records;
std::map<int, Control> controls;
// Stamps each call's entry and return, in the order they happen, across operations.
long long eventClock = 0;
// Calls that named a matrix already deleted, or whose matrix was deleted while they were held.
int callsOnDeletedMatrices = 0;

// The hold: the next call of holdOrdinal waits inside the engine, without the lock, until the
// test releases it (releases grows). Both sides poll: a test fixture, and no condition
// variable to outlive the program's threads in 32-bit Wine.
int holdOrdinal = 0;
// True exactly while a call waits in holdUntilReleased; standinAwaitHeld polls it.
bool holding = false;
// A count rather than a flag: a held call waits for it to change from the value it saw on entry,
// so a release issued before any call was held is not saved for a later one.
long long releases = 0;

// For example, after two creates, kFirstReference and kFirstReference + 1 have been issued. If the
// first is deleted it answers true, while kFirstReference + 2 (not yet issued) and any number
// below kFirstReference answer false.
bool deletedMatrix(MatrixRef reference) {
    return reference >= kFirstReference && reference < nextReference && matrices.count(reference) == 0;
}

// holdOrdinal is cleared first, so only this call is held and later calls of the same ordinal pass
// straight through.
void holdUntilReleased(std::unique_lock<std::mutex>& lock) {
    holdOrdinal = 0;
    holding = true;
    // Sleeps without the lock, a millisecond at a time, and checks releases again only with the
    // lock retaken.
    for (const long long released = releases; releases == released;) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
    }
    holding = false;
}

// One step both drops a hold that no call has reached yet and wakes a call that is already held.
void releaseHeld() {
    holdOrdinal = 0;
    ++releases;
}

// The recorded forms: an int keeps its sign (-1 is -1). A float is its 32-bit pattern read as
// unsigned, so -1.0f is recorded as a positive number with bit 31 set. An address goes through
// uintptr_t, so a 32-bit address above 2 GB stays positive.
long long word(std::int32_t value) { return value; }
long long word(float value) { return static_cast<std::uint32_t>(floatBits(value)); }
long long word(const void* address) { return static_cast<long long>(reinterpret_cast<std::uintptr_t>(address)); }

// Records the call, holds it when asked, counts it if its matrix is gone, then applies a
// pending control or else lets the model answer (which refuses a deleted matrix), all under
// the lock but for the hold.
template <class Body>
std::int32_t serve(int ordinal, std::initializer_list<long long> arguments, const char* text, Body body) {
    // A unique_lock so that holdUntilReleased can drop and retake it in the middle of the call.
    std::unique_lock<std::mutex> lock(engineLock);
    Record& record = records[ordinal];
    ++record.calls;
    // Arguments and text are copied at entry, before any hold or control, so they are on record
    // even for a call that a control answers without the model.
    record.arguments.assign(arguments);
    record.hasText = text != nullptr;
    record.text = text != nullptr ? text : "";
    record.entered = ++eventClock;
    // The control is taken before the hold: a control set while this call is held applies to the
    // next call of the ordinal, not to this one, and a reset during the hold does not cancel it.
    const Control control = std::exchange(controls[ordinal], Control{});
    if (holdOrdinal == ordinal) holdUntilReleased(lock);
    // Create (ordinal 1) is skipped because its first argument is a channel count, not a
    // reference. The check comes after the hold, so a matrix deleted while the call was held
    // counts, and it counts even when a control then decides the answer.
    if (ordinal != 1 && deletedMatrix(static_cast<MatrixRef>(*arguments.begin()))) ++callsOnDeletedMatrices;
    // fail answers its status as given, even from an operation that answers a result. silent
    // answers 0 without running the model, so no out cell is written and a silent create makes no
    // matrix.
    const std::int32_t result = control.kind == Control::fail     ? control.status
                                : control.kind == Control::silent ? kOk
                                                                  : body();
    records[ordinal].returned = ++eventClock;  // looked up again: a reset may have come during a hold
    return result;
}

// A deleted matrix and one that never existed both answer kUnknownMatrix (-1), also from the
// operations that answer a result.
template <class Body>
std::int32_t onMatrix(MatrixRef reference, Body body) {
    auto found = matrices.find(reference);
    return found == matrices.end() ? kUnknownMatrix : body(found->second);
}

// A negative index is refused before the cast to size_t, where it would become huge; either way
// the answer is kOutOfRange.
template <class Body>
std::int32_t onChannel(MatrixRef reference, Side side, std::int32_t index, Body body) {
    return onMatrix(reference, [&](Matrix& matrix) {
        auto& channels = matrix.channels(side);
        if (index < 0 || static_cast<size_t>(index) >= channels.size()) return kOutOfRange;
        return body(matrix, channels[static_cast<size_t>(index)]);
    });
}

// For positions that must name an existing entry, 0 to length - 1; insertProcessor, which may also
// append, checks its own bound.
template <class Body>
std::int32_t onChainEntry(MatrixRef reference, Side side, std::int32_t index, std::int32_t position, Body body) {
    return onChannel(reference, side, index, [&](Matrix&, Channel& channel) {
        if (position < 0 || static_cast<size_t>(position) >= channel.chain.size()) return kOutOfRange;
        return body(channel.chain[static_cast<size_t>(position)]);
    });
}

// The catalogue lookup and the values lookup use the same param index, which is valid for both,
// since values holds one element per parameter of the entry's processor.
template <class Body>
std::int32_t onParam(MatrixRef reference, Side side, std::int32_t index, std::int32_t position, std::int32_t param,
                     Body body) {
    return onChainEntry(reference, side, index, position, [&](ChainEntry& entry) {
        const auto& params = processors()[static_cast<size_t>(entry.processor)].params;
        if (param < 0 || static_cast<size_t>(param) >= params.size()) return kOutOfRange;
        return body(params[static_cast<size_t>(param)], entry.values[static_cast<size_t>(param)]);
    });
}

// Catalogue queries need a live matrix, though the answer never depends on it: with an unknown
// matrix they answer kUnknownMatrix before the processor and param checks.
template <class Body>
std::int32_t onCatalogueParam(MatrixRef reference, std::int32_t processor, std::int32_t param, Body body) {
    return onMatrix(reference, [&](Matrix&) {
        const auto& catalogue = processors();
        if (processor < 0 || static_cast<size_t>(processor) >= catalogue.size()) return kOutOfRange;
        const auto& params = catalogue[static_cast<size_t>(processor)].params;
        if (param < 0 || static_cast<size_t>(param) >= params.size()) return kOutOfRange;
        return body(params[static_cast<size_t>(param)]);
    });
}

// The set/get pairs of one channel: the setter's ordinal names the quantity.
EngineStatus store(int setter, MatrixRef m, Side side, std::int32_t index, std::int32_t b, std::int32_t value) {
    // The key is {setter ordinal, side, index, b, 0}, so oxSetOutputState(m, 2, 1, 5) stores 5
    // under {48, 1, 2, 1, 0}. Connection keys start with 7, below every channel setter ordinal, so
    // the two kinds never collide. b is not range-checked, and each b keeps a value of its own.
    return onChannel(m, side, index, [&](Matrix& matrix, Channel&) {
        matrix.settings[{setter, static_cast<std::int32_t>(side), index, b, 0}] = value;
        return kOk;
    });
}
// Getters pass their setter's ordinal, not their own, to find the stored value. value is written
// only when the channel exists, and holds unset when nothing was stored.
EngineStatus fetch(int setter, MatrixRef m, Side side, std::int32_t index, std::int32_t b, std::int32_t unset,
                   std::int32_t* value) {
    return onChannel(m, side, index, [&](Matrix& matrix, Channel&) {
        *value = matrix.setting({setter, static_cast<std::int32_t>(side), index, b, 0}, unset);
        return kOk;
    });
}

// Running means the state stored under b = 0 is nonzero; then channel 2 reads -22 on the left and
// -23 on the right, and otherwise both sides read -96.
EngineStatus meterValue(int stateSetter, MatrixRef m, Side side, std::int32_t index, std::int32_t* left,
                        std::int32_t* right) {
    return onChannel(m, side, index, [&](Matrix& matrix, Channel&) {
        const bool running = matrix.setting({stateSetter, static_cast<std::int32_t>(side), index, 0, 0}, 0) != 0;
        *left = running ? -20 - index : -96;
        *right = running ? -21 - index : -96;
        return kOk;
    });
}

EngineStatus processorIndex(MatrixRef m, Side side, std::int32_t index, std::int32_t position, std::int32_t* value) {
    return onChainEntry(m, side, index, position, [&](ChainEntry& entry) {
        *value = entry.processor;
        return kOk;
    });
}

// Position is checked before processor, so a bad position answers kOutOfRange even when the
// processor is also bad, which alone would answer kInvalidValue.
EngineStatus insertProcessor(MatrixRef m, Side side, std::int32_t index, std::int32_t position,
                             std::int32_t processor) {
    return onChannel(m, side, index, [&](Matrix&, Channel& channel) {
        const auto& catalogue = processors();
        // A position equal to the chain's length appends, so an empty chain accepts only 0.
        if (position < 0 || static_cast<size_t>(position) > channel.chain.size()) return kOutOfRange;
        if (processor < 0 || static_cast<size_t>(processor) >= catalogue.size()) return kInvalidValue;
        ChainEntry entry{processor, {}};
        // Each parameter starts at its minimum, so a new Compresseur entry holds {-60, 1, 1}.
        for (const Param& param : catalogue[static_cast<size_t>(processor)].params) entry.values.push_back(param.min);
        channel.chain.insert(channel.chain.begin() + position, std::move(entry));
        return kOk;
    });
}

// Entries after position shift down by one, so a position the caller kept can name another
// processor after a removal.
EngineStatus removeProcessor(MatrixRef m, Side side, std::int32_t index, std::int32_t position) {
    return onChannel(m, side, index, [&](Matrix&, Channel& channel) {
        if (position < 0 || static_cast<size_t>(position) >= channel.chain.size()) return kOutOfRange;
        channel.chain.erase(channel.chain.begin() + position);
        return kOk;
    });
}

// A value out of range leaves the stored value as it was: 13 on Gain's one parameter (range -96 to
// 12) answers kInvalidValue.
EngineStatus setParamValue(MatrixRef m, Side side, std::int32_t index, std::int32_t position, std::int32_t param,
                           std::int32_t value) {
    return onParam(m, side, index, position, param, [&](const Param& range, std::int32_t& stored) {
        if (value < range.min || value > range.max) return kInvalidValue;
        stored = value;
        return kOk;
    });
}

EngineStatus getParamValue(MatrixRef m, Side side, std::int32_t index, std::int32_t position, std::int32_t param,
                           std::int32_t* value) {
    return onParam(m, side, index, position, param, [&](const Param&, std::int32_t& stored) {
        *value = stored;
        return kOk;
    });
}

// d is formatted, not the stored value, so the text can be asked for any value in the range; a d
// outside the range answers kInvalidValue before any text is written.
EngineStatus paramValueText(MatrixRef m, Side side, std::int32_t index, std::int32_t position, std::int32_t param,
                            std::int32_t d, char* text, std::int32_t capacity) {
    return onParam(m, side, index, position, param, [&](const Param& range, std::int32_t&) {
        if (d < range.min || d > range.max) return kInvalidValue;
        return putText(text, capacity, std::to_string(d) + range.unit);
    });
}

// Names count from 1, so output 0 is "Sortie 1". The input literal is split right after its hex
// escape, because an escape takes every following hex digit and would otherwise swallow the next
// e.
EngineStatus liveName(MatrixRef m, Side side, std::int32_t index, char* text, std::int32_t capacity) {
    return onChannel(m, side, index, [&](Matrix&, Channel&) {
        return putText(text, capacity,
                       (side == Side::input ? "Entr\xE9"
                                              "e "
                                            : "Sortie ") +
                           std::to_string(index + 1));
    });
}

// Message files, recordings and streams: a start needs a name, the state is 1 until the stop.
EngineStatus start(MatrixRef m, Side side, std::int32_t index, const char* name, std::int32_t Channel::*state) {
    // The member pointer selects fileState or streamState, so one start serves both. A null or
    // empty name answers kNoSuchFile with the state unchanged, and a second start keeps the state
    // at 1.
    return onChannel(m, side, index, [&](Matrix&, Channel& channel) {
        if (name == nullptr || *name == '\0') return kNoSuchFile;
        channel.*state = 1;
        return kOk;
    });
}
// Stopping what never started still answers kOk and leaves 0.
EngineStatus stop(MatrixRef m, Side side, std::int32_t index, std::int32_t Channel::*state) {
    return onChannel(m, side, index, [&](Matrix&, Channel& channel) {
        channel.*state = 0;
        return kOk;
    });
}
EngineStatus state(MatrixRef m, Side side, std::int32_t index, std::int32_t Channel::*state, std::int32_t* value) {
    return onChannel(m, side, index, [&](Matrix&, Channel& channel) {
        *value = channel.*state;
        return kOk;
    });
}

bool endsWith(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    // The text must be strictly longer than the suffix: "a.wav" matches, but ".wav" alone does
    // not.
    return text.size() > length && text.compare(text.size() - length, length, suffix) == 0;
}

constexpr Side kInput = Side::input;
constexpr Side kOutput = Side::output;
constexpr std::int32_t kDefaultOscFrequency = 1000;
// The bits of 1.0f, which a volume getter answers before any set; const rather than constexpr,
// since floatBits is not constexpr.
const std::int32_t kUnitVolume = floatBits(1.0f);

}  // namespace

extern "C" {

// --- Matrix topology and catalogues ------------------------------------------------------

EngineStatus KX_ENGINE_CALL oxCreateMatrix(std::int32_t a, std::int32_t b, std::int32_t c, MatrixRef* cell) {
    return serve(1, {word(a), word(b), word(c), word(cell)}, nullptr, [&] {
        // Only the channel counts are checked; c is kept as the rate unchecked. A refusal leaves
        // nextReference as it was, so a failed create uses up no reference.
        if (a < 1 || a > kMaxChannels || b < 1 || b > kMaxChannels) return kInvalidValue;
        const MatrixRef reference = nextReference++;
        matrices[reference] = Matrix{
            a, b, c, std::vector<Channel>(static_cast<size_t>(a)), std::vector<Channel>(static_cast<size_t>(b)), {}};
        *cell = reference;
        return kOk;
    });
}

// A second delete of the same reference answers kUnknownMatrix and, since the reference is now a
// deleted one, adds to callsOnDeletedMatrices.
EngineStatus KX_ENGINE_CALL oxDeleteMatrix(MatrixRef m) {
    return serve(2, {word(m)}, nullptr, [&] { return matrices.erase(m) == 1 ? kOk : kUnknownMatrix; });
}

std::int32_t KX_ENGINE_CALL oxGetMatrixNofInputs(MatrixRef m, std::int32_t a) {
    // a selects an input type; a negative a counts every input.
    return serve(3, {word(m), word(a)}, nullptr, [&] {
        return onMatrix(m, [&](Matrix& matrix) {
            std::int32_t count = 0;
            // Counts inputs of type a, or all of them for a negative a: with 5 inputs, a = 1
            // counts inputs 1 and 4, giving 2, and a = 3 gives 0.
            for (std::int32_t i = 0; i < matrix.inputs; ++i) count += a < 0 || inputType(i) == a;
            return count;
        });
    });
}

std::int32_t KX_ENGINE_CALL oxGetMatrixNofOutputs(MatrixRef m, std::int32_t a) {
    return serve(4, {word(m), word(a)}, nullptr, [&] {
        return onMatrix(m, [&](Matrix& matrix) {
            std::int32_t count = 0;
            for (std::int32_t i = 0; i < matrix.outputs; ++i) count += a < 0 || outputType(i) == a;
            return count;
        });
    });
}

// Answers the type itself, or kOutOfRange (-2) for an input outside the matrix, which a caller
// tells from a type by its sign.
std::int32_t KX_ENGINE_CALL oxGetMatrixInputType(MatrixRef m, std::int32_t input) {
    return serve(5, {word(m), word(input)}, nullptr,
                 [&] { return onChannel(m, kInput, input, [&](Matrix&, Channel&) { return inputType(input); }); });
}

std::int32_t KX_ENGINE_CALL oxGetMatrixOutputType(MatrixRef m, std::int32_t output) {
    return serve(6, {word(m), word(output)}, nullptr,
                 [&] { return onChannel(m, kOutput, output, [&](Matrix&, Channel&) { return outputType(output); }); });
}

// A connection routes side c of input a to side d of output b; value is its level.
EngineStatus KX_ENGINE_CALL oxSetMatrixInputConnection(MatrixRef m, std::int32_t a, std::int32_t b, std::int32_t c,
                                                       std::int32_t d, std::int32_t value) {
    return serve(7, {word(m), word(a), word(b), word(c), word(d), word(value)}, nullptr, [&] {
        return onMatrix(m, [&](Matrix& matrix) {
            if (a < 0 || a >= matrix.inputs || b < 0 || b >= matrix.outputs) return kOutOfRange;
            if (c < 0 || c >= kChannelSides || d < 0 || d >= kChannelSides) return kOutOfRange;
            // One value per input, output and pair of sides, with ordinal 7 as the key's first
            // element; oxGetMatrixInputConnection reads it back, or 0 when it was never set.
            matrix.settings[{7, a, b, c, d}] = value;
            return kOk;
        });
    });
}

EngineStatus KX_ENGINE_CALL oxGetMatrixInputConnection(MatrixRef m, std::int32_t a, std::int32_t b, std::int32_t c,
                                                       std::int32_t d, std::int32_t* value) {
    return serve(8, {word(m), word(a), word(b), word(c), word(d), word(value)}, nullptr, [&] {
        return onMatrix(m, [&](Matrix& matrix) {
            if (a < 0 || a >= matrix.inputs || b < 0 || b >= matrix.outputs) return kOutOfRange;
            if (c < 0 || c >= kChannelSides || d < 0 || d >= kChannelSides) return kOutOfRange;
            *value = matrix.setting({7, a, b, c, d}, 0);
            return kOk;
        });
    });
}

std::int32_t KX_ENGINE_CALL oxGetMatrixNofCodecFormats(MatrixRef m) {
    return serve(9, {word(m)}, nullptr, [&] {
        return onMatrix(m, [&](Matrix&) { return static_cast<std::int32_t>(codecFormats().size()); });
    });
}

EngineStatus KX_ENGINE_CALL oxGetMatrixCodecFormatDescription(MatrixRef m, std::int32_t format, char* text,
                                                              std::int32_t capacity, std::int32_t* value) {
    return serve(10, {word(m), word(format), word(text), word(capacity), word(value)}, nullptr, [&] {
        return onMatrix(m, [&](Matrix&) {
            const auto& catalogue = codecFormats();
            if (format < 0 || static_cast<size_t>(format) >= catalogue.size()) return kOutOfRange;
            const CodecFormat& entry = catalogue[static_cast<size_t>(format)];
            // The text is written first, and value only when the description fits, so a buffer one
            // byte too short for the long entry answers kTextTooLong with value untouched.
            if (EngineStatus status = putText(text, capacity, entry.description)) return status;
            *value = entry.value;
            return kOk;
        });
    });
}

// Channels and sample rate of an audio file, told from its name.
EngineStatus KX_ENGINE_CALL oxGetMatrixAudioFileDescription(MatrixRef m, const char* fileName, std::int32_t* first,
                                                            std::int32_t* second) {
    // The name is recorded as text (none for a null name) and judged only by its ending: .wav is 2
    // channels at 48000, .au is 1 channel at 8000, and anything else, a null name included,
    // answers kNoSuchFile.
    return serve(11, {word(m), word(fileName), word(first), word(second)}, fileName, [&] {
        return onMatrix(m, [&](Matrix&) {
            const std::string name = fileName != nullptr ? fileName : "";
            if (endsWith(name, ".wav")) {
                *first = 2;
                *second = 48000;
            } else if (endsWith(name, ".au")) {
                *first = 1;
                *second = 8000;
            } else {
                return kNoSuchFile;
            }
            return kOk;
        });
    });
}

// Answers 3 as its return value, the size of processors().
std::int32_t KX_ENGINE_CALL oxGetMatrixNofProcessors(MatrixRef m) {
    return serve(12, {word(m)}, nullptr,
                 [&] { return onMatrix(m, [&](Matrix&) { return static_cast<std::int32_t>(processors().size()); }); });
}

EngineStatus KX_ENGINE_CALL oxGetMatrixProcessorName(MatrixRef m, std::int32_t processor, char* text,
                                                     std::int32_t capacity) {
    return serve(13, {word(m), word(processor), word(text), word(capacity)}, nullptr, [&] {
        return onMatrix(m, [&](Matrix&) {
            const auto& catalogue = processors();
            if (processor < 0 || static_cast<size_t>(processor) >= catalogue.size()) return kOutOfRange;
            return putText(text, capacity, catalogue[static_cast<size_t>(processor)].name);
        });
    });
}

EngineStatus KX_ENGINE_CALL oxGetMatrixProcessorNofParams(MatrixRef m, std::int32_t processor, std::int32_t* count) {
    return serve(14, {word(m), word(processor), word(count)}, nullptr, [&] {
        return onMatrix(m, [&](Matrix&) {
            const auto& catalogue = processors();
            if (processor < 0 || static_cast<size_t>(processor) >= catalogue.size()) return kOutOfRange;
            *count = static_cast<std::int32_t>(catalogue[static_cast<size_t>(processor)].params.size());
            return kOk;
        });
    });
}

EngineStatus KX_ENGINE_CALL oxGetMatrixProcessorParamName(MatrixRef m, std::int32_t processor, std::int32_t param,
                                                          char* text, std::int32_t capacity) {
    return serve(15, {word(m), word(processor), word(param), word(text), word(capacity)}, nullptr, [&] {
        return onCatalogueParam(m, processor, param,
                                [&](const Param& entry) { return putText(text, capacity, entry.name); });
    });
}

EngineStatus KX_ENGINE_CALL oxGetMatrixProcessorParamMinMax(MatrixRef m, std::int32_t processor, std::int32_t param,
                                                            std::int32_t* min, std::int32_t* max) {
    return serve(16, {word(m), word(processor), word(param), word(min), word(max)}, nullptr, [&] {
        return onCatalogueParam(m, processor, param, [&](const Param& entry) {
            *min = entry.min;
            *max = entry.max;
            return kOk;
        });
    });
}

// --- Inputs ------------------------------------------------------------------------------

EngineStatus KX_ENGINE_CALL oxSetInputState(MatrixRef m, std::int32_t input, std::int32_t b, std::int32_t value) {
    return serve(17, {word(m), word(input), word(b), word(value)}, nullptr,
                 [&] { return store(17, m, kInput, input, b, value); });
}
EngineStatus KX_ENGINE_CALL oxGetInputState(MatrixRef m, std::int32_t input, std::int32_t b, std::int32_t* value) {
    return serve(18, {word(m), word(input), word(b), word(value)}, nullptr,
                 [&] { return fetch(17, m, kInput, input, b, 0, value); });
}
EngineStatus KX_ENGINE_CALL oxSetInputVolume(MatrixRef m, std::int32_t input, std::int32_t b, float value) {
    return serve(19, {word(m), word(input), word(b), word(value)}, nullptr,
                 [&] { return store(19, m, kInput, input, b, floatBits(value)); });
}
EngineStatus KX_ENGINE_CALL oxGetInputVolume(MatrixRef m, std::int32_t input, std::int32_t b, float* value) {
    return serve(20, {word(m), word(input), word(b), word(value)}, nullptr, [&] {
        std::int32_t bits = 0;
        // A volume never set reads 1.0 (kUnitVolume), and a failing call leaves *value as it was.
        const EngineStatus status = fetch(19, m, kInput, input, b, kUnitVolume, &bits);
        if (status == kOk) *value = bitsFloat(bits);
        return status;
    });
}
EngineStatus KX_ENGINE_CALL oxSetInputMeterPoint(MatrixRef m, std::int32_t input, std::int32_t value) {
    return serve(21, {word(m), word(input), word(value)}, nullptr,
                 [&] { return store(21, m, kInput, input, 0, value); });
}
EngineStatus KX_ENGINE_CALL oxGetInputMeterPoint(MatrixRef m, std::int32_t input, std::int32_t* value) {
    return serve(22, {word(m), word(input), word(value)}, nullptr,
                 [&] { return fetch(21, m, kInput, input, 0, 0, value); });
}
EngineStatus KX_ENGINE_CALL oxGetInputMeterValue(MatrixRef m, std::int32_t input, std::int32_t* left,
                                                 std::int32_t* right) {
    // Inputs take their running state from oxSetInputState's value under b = 0 (ordinal 17);
    // outputs take theirs from ordinal 48.
    return serve(23, {word(m), word(input), word(left), word(right)}, nullptr,
                 [&] { return meterValue(17, m, kInput, input, left, right); });
}
EngineStatus KX_ENGINE_CALL oxGetInputProcessorIndex(MatrixRef m, std::int32_t input, std::int32_t b,
                                                     std::int32_t* value) {
    return serve(24, {word(m), word(input), word(b), word(value)}, nullptr,
                 [&] { return processorIndex(m, kInput, input, b, value); });
}
EngineStatus KX_ENGINE_CALL oxInsertInputProcessor(MatrixRef m, std::int32_t input, std::int32_t b, std::int32_t c) {
    return serve(25, {word(m), word(input), word(b), word(c)}, nullptr,
                 [&] { return insertProcessor(m, kInput, input, b, c); });
}
EngineStatus KX_ENGINE_CALL oxRemoveInputProcessor(MatrixRef m, std::int32_t input, std::int32_t b) {
    return serve(26, {word(m), word(input), word(b)}, nullptr, [&] { return removeProcessor(m, kInput, input, b); });
}
EngineStatus KX_ENGINE_CALL oxSetInputProcessorParamValue(MatrixRef m, std::int32_t input, std::int32_t b,
                                                          std::int32_t c, std::int32_t value) {
    return serve(27, {word(m), word(input), word(b), word(c), word(value)}, nullptr,
                 [&] { return setParamValue(m, kInput, input, b, c, value); });
}
EngineStatus KX_ENGINE_CALL oxGetInputProcessorParamValue(MatrixRef m, std::int32_t input, std::int32_t b,
                                                          std::int32_t c, std::int32_t* value) {
    return serve(28, {word(m), word(input), word(b), word(c), word(value)}, nullptr,
                 [&] { return getParamValue(m, kInput, input, b, c, value); });
}
EngineStatus KX_ENGINE_CALL oxGetInputProcessorParamValueText(MatrixRef m, std::int32_t input, std::int32_t b,
                                                              std::int32_t c, std::int32_t d, char* text,
                                                              std::int32_t capacity) {
    return serve(29, {word(m), word(input), word(b), word(c), word(d), word(text), word(capacity)}, nullptr,
                 [&] { return paramValueText(m, kInput, input, b, c, d, text, capacity); });
}
EngineStatus KX_ENGINE_CALL oxSetInputLivePriority(MatrixRef m, std::int32_t input, std::int32_t value) {
    return serve(30, {word(m), word(input), word(value)}, nullptr,
                 [&] { return store(30, m, kInput, input, 0, value); });
}
EngineStatus KX_ENGINE_CALL oxGetInputLivePriority(MatrixRef m, std::int32_t input, std::int32_t* value) {
    return serve(31, {word(m), word(input), word(value)}, nullptr,
                 [&] { return fetch(30, m, kInput, input, 0, 0, value); });
}
EngineStatus KX_ENGINE_CALL oxSetInputLiveMode(MatrixRef m, std::int32_t input, std::int32_t value) {
    return serve(32, {word(m), word(input), word(value)}, nullptr,
                 [&] { return store(32, m, kInput, input, 0, value); });
}
EngineStatus KX_ENGINE_CALL oxGetInputLiveMode(MatrixRef m, std::int32_t input, std::int32_t* value) {
    return serve(33, {word(m), word(input), word(value)}, nullptr,
                 [&] { return fetch(32, m, kInput, input, 0, 0, value); });
}
EngineStatus KX_ENGINE_CALL oxGetInputLiveName(MatrixRef m, std::int32_t input, char* text, std::int32_t capacity) {
    return serve(34, {word(m), word(input), word(text), word(capacity)}, nullptr,
                 [&] { return liveName(m, kInput, input, text, capacity); });
}
EngineStatus KX_ENGINE_CALL oxStartInputMessageFile(MatrixRef m, std::int32_t input, const char* fileName,
                                                    std::int32_t c) {
    // c is recorded with the call but plays no part in the model; the name is recorded as the
    // call's text.
    return serve(35, {word(m), word(input), word(fileName), word(c)}, fileName,
                 [&] { return start(m, kInput, input, fileName, &Channel::fileState); });
}
EngineStatus KX_ENGINE_CALL oxStopInputMessageFile(MatrixRef m, std::int32_t input) {
    return serve(36, {word(m), word(input)}, nullptr, [&] { return stop(m, kInput, input, &Channel::fileState); });
}
EngineStatus KX_ENGINE_CALL oxGetInputMessagePlaybackState(MatrixRef m, std::int32_t input, std::int32_t* value) {
    return serve(37, {word(m), word(input), word(value)}, nullptr,
                 [&] { return state(m, kInput, input, &Channel::fileState, value); });
}
EngineStatus KX_ENGINE_CALL oxSetInputOscFrequency(MatrixRef m, std::int32_t input, std::int32_t value) {
    return serve(39, {word(m), word(input), word(value)}, nullptr,
                 [&] { return store(39, m, kInput, input, 0, value); });
}
EngineStatus KX_ENGINE_CALL oxGetInputOscFrequency(MatrixRef m, std::int32_t input, std::int32_t* value) {
    // An oscillator frequency never set answers 1000. Apart from this and the volumes, a getter
    // without a stored value answers 0.
    return serve(40, {word(m), word(input), word(value)}, nullptr,
                 [&] { return fetch(39, m, kInput, input, 0, kDefaultOscFrequency, value); });
}
EngineStatus KX_ENGINE_CALL oxSetInputOscType(MatrixRef m, std::int32_t input, std::int32_t value) {
    return serve(41, {word(m), word(input), word(value)}, nullptr,
                 [&] { return store(41, m, kInput, input, 0, value); });
}
EngineStatus KX_ENGINE_CALL oxGetInputOscType(MatrixRef m, std::int32_t input, std::int32_t* value) {
    return serve(42, {word(m), word(input), word(value)}, nullptr,
                 [&] { return fetch(41, m, kInput, input, 0, 0, value); });
}
EngineStatus KX_ENGINE_CALL oxStartInputStream(MatrixRef m, std::int32_t input, const char* s, std::int32_t c) {
    return serve(43, {word(m), word(input), word(s), word(c)}, s,
                 [&] { return start(m, kInput, input, s, &Channel::streamState); });
}
EngineStatus KX_ENGINE_CALL oxStopInputStream(MatrixRef m, std::int32_t input) {
    return serve(44, {word(m), word(input)}, nullptr, [&] { return stop(m, kInput, input, &Channel::streamState); });
}
EngineStatus KX_ENGINE_CALL oxGetInputStreamState(MatrixRef m, std::int32_t input, std::int32_t* value) {
    return serve(45, {word(m), word(input), word(value)}, nullptr,
                 [&] { return state(m, kInput, input, &Channel::streamState, value); });
}
EngineStatus KX_ENGINE_CALL oxSetInputStreamPriority(MatrixRef m, std::int32_t input, std::int32_t value) {
    return serve(46, {word(m), word(input), word(value)}, nullptr,
                 [&] { return store(46, m, kInput, input, 0, value); });
}
EngineStatus KX_ENGINE_CALL oxGetInputStreamPriority(MatrixRef m, std::int32_t input, std::int32_t* value) {
    return serve(47, {word(m), word(input), word(value)}, nullptr,
                 [&] { return fetch(46, m, kInput, input, 0, 0, value); });
}

// --- Outputs -----------------------------------------------------------------------------

EngineStatus KX_ENGINE_CALL oxSetOutputState(MatrixRef m, std::int32_t output, std::int32_t b, std::int32_t value) {
    return serve(48, {word(m), word(output), word(b), word(value)}, nullptr,
                 [&] { return store(48, m, kOutput, output, b, value); });
}
EngineStatus KX_ENGINE_CALL oxGetOutputState(MatrixRef m, std::int32_t output, std::int32_t b, std::int32_t* value) {
    return serve(49, {word(m), word(output), word(b), word(value)}, nullptr,
                 [&] { return fetch(48, m, kOutput, output, b, 0, value); });
}
EngineStatus KX_ENGINE_CALL oxSetOutputVolume(MatrixRef m, std::int32_t output, std::int32_t b, float value) {
    return serve(50, {word(m), word(output), word(b), word(value)}, nullptr,
                 [&] { return store(50, m, kOutput, output, b, floatBits(value)); });
}
EngineStatus KX_ENGINE_CALL oxGetOutputVolume(MatrixRef m, std::int32_t output, std::int32_t b, float* value) {
    return serve(51, {word(m), word(output), word(b), word(value)}, nullptr, [&] {
        std::int32_t bits = 0;
        const EngineStatus status = fetch(50, m, kOutput, output, b, kUnitVolume, &bits);
        if (status == kOk) *value = bitsFloat(bits);
        return status;
    });
}
EngineStatus KX_ENGINE_CALL oxSetOutputMeterPoint(MatrixRef m, std::int32_t output, std::int32_t value) {
    return serve(52, {word(m), word(output), word(value)}, nullptr,
                 [&] { return store(52, m, kOutput, output, 0, value); });
}
EngineStatus KX_ENGINE_CALL oxGetOutputMeterPoint(MatrixRef m, std::int32_t output, std::int32_t* value) {
    return serve(53, {word(m), word(output), word(value)}, nullptr,
                 [&] { return fetch(52, m, kOutput, output, 0, 0, value); });
}
EngineStatus KX_ENGINE_CALL oxGetOutputMeterValue(MatrixRef m, std::int32_t output, std::int32_t* left,
                                                  std::int32_t* right) {
    return serve(54, {word(m), word(output), word(left), word(right)}, nullptr,
                 [&] { return meterValue(48, m, kOutput, output, left, right); });
}
EngineStatus KX_ENGINE_CALL oxGetOutputProcessorIndex(MatrixRef m, std::int32_t output, std::int32_t b,
                                                      std::int32_t* value) {
    return serve(55, {word(m), word(output), word(b), word(value)}, nullptr,
                 [&] { return processorIndex(m, kOutput, output, b, value); });
}
EngineStatus KX_ENGINE_CALL oxInsertOutputProcessor(MatrixRef m, std::int32_t output, std::int32_t b, std::int32_t c) {
    return serve(56, {word(m), word(output), word(b), word(c)}, nullptr,
                 [&] { return insertProcessor(m, kOutput, output, b, c); });
}
EngineStatus KX_ENGINE_CALL oxRemoveOutputProcessor(MatrixRef m, std::int32_t output, std::int32_t b) {
    return serve(57, {word(m), word(output), word(b)}, nullptr, [&] { return removeProcessor(m, kOutput, output, b); });
}
EngineStatus KX_ENGINE_CALL oxSetOutputProcessorParamValue(MatrixRef m, std::int32_t output, std::int32_t b,
                                                           std::int32_t c, std::int32_t value) {
    return serve(58, {word(m), word(output), word(b), word(c), word(value)}, nullptr,
                 [&] { return setParamValue(m, kOutput, output, b, c, value); });
}
EngineStatus KX_ENGINE_CALL oxGetOutputProcessorParamValue(MatrixRef m, std::int32_t output, std::int32_t b,
                                                           std::int32_t c, std::int32_t* value) {
    return serve(59, {word(m), word(output), word(b), word(c), word(value)}, nullptr,
                 [&] { return getParamValue(m, kOutput, output, b, c, value); });
}
EngineStatus KX_ENGINE_CALL oxGetOutputProcessorParamValueText(MatrixRef m, std::int32_t output, std::int32_t b,
                                                               std::int32_t c, std::int32_t d, char* text,
                                                               std::int32_t capacity) {
    return serve(60, {word(m), word(output), word(b), word(c), word(d), word(text), word(capacity)}, nullptr,
                 [&] { return paramValueText(m, kOutput, output, b, c, d, text, capacity); });
}
EngineStatus KX_ENGINE_CALL oxGetOutputLiveName(MatrixRef m, std::int32_t output, char* text, std::int32_t capacity) {
    return serve(61, {word(m), word(output), word(text), word(capacity)}, nullptr,
                 [&] { return liveName(m, kOutput, output, text, capacity); });
}
EngineStatus KX_ENGINE_CALL oxStartOutputRecordFile(MatrixRef m, std::int32_t output, const char* fileName,
                                                    std::int32_t c) {
    return serve(62, {word(m), word(output), word(fileName), word(c)}, fileName,
                 [&] { return start(m, kOutput, output, fileName, &Channel::fileState); });
}
EngineStatus KX_ENGINE_CALL oxStopOutputRecordFile(MatrixRef m, std::int32_t output) {
    return serve(63, {word(m), word(output)}, nullptr, [&] { return stop(m, kOutput, output, &Channel::fileState); });
}
EngineStatus KX_ENGINE_CALL oxGetOutputRecordState(MatrixRef m, std::int32_t output, std::int32_t* value) {
    return serve(64, {word(m), word(output), word(value)}, nullptr,
                 [&] { return state(m, kOutput, output, &Channel::fileState, value); });
}
EngineStatus KX_ENGINE_CALL oxStartOutputStream(MatrixRef m, std::int32_t output, const char* s, std::int32_t c) {
    return serve(65, {word(m), word(output), word(s), word(c)}, s,
                 [&] { return start(m, kOutput, output, s, &Channel::streamState); });
}
EngineStatus KX_ENGINE_CALL oxStopOutputStream(MatrixRef m, std::int32_t output) {
    return serve(66, {word(m), word(output)}, nullptr, [&] { return stop(m, kOutput, output, &Channel::streamState); });
}
EngineStatus KX_ENGINE_CALL oxGetOutputStreamState(MatrixRef m, std::int32_t output, std::int32_t* value) {
    return serve(67, {word(m), word(output), word(value)}, nullptr,
                 [&] { return state(m, kOutput, output, &Channel::streamState, value); });
}

// --- Test controls -----------------------------------------------------------------------

void standinFailNext(int ordinal, int status) {
    // A later control for the same ordinal replaces this one, a silent one included.
    std::lock_guard<std::mutex> lock(engineLock);
    controls[ordinal] = Control{Control::fail, status};
}

void standinSucceedSilentlyNext(int ordinal) {
    std::lock_guard<std::mutex> lock(engineLock);
    controls[ordinal] = Control{Control::silent, 0};
}

// Matrices and nextReference stay, so a reference deleted before the reset still counts as deleted
// afterwards; releaseHeld also drops a pending hold.
void standinReset(void) {
    std::lock_guard<std::mutex> lock(engineLock);
    controls.clear();
    records.clear();
    callsOnDeletedMatrices = 0;
    // A call held at this moment goes on, and its return stamp lands in a fresh record, since
    // serve looks the record up again.
    releaseHeld();
}

// Only one ordinal waits to be held at a time: a second request replaces the first.
void standinHoldNext(int ordinal) {
    std::lock_guard<std::mutex> lock(engineLock);
    holdOrdinal = ordinal;
}

// Checks holding milliseconds + 1 times, a millisecond apart, sleeping without the lock; a time of
// 0 or less checks once.
int standinAwaitHeld(int milliseconds) {
    for (int waited = 0;; ++waited) {
        {
            std::lock_guard<std::mutex> lock(engineLock);
            if (holding) return 1;
        }
        if (waited >= milliseconds) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void standinRelease(void) {
    std::lock_guard<std::mutex> lock(engineLock);
    releaseHeld();
}

// Stamps come from eventClock, so comparing one operation's entry with another's return tells
// their order. While a call is held, its entry stamp is already set but its return stamp is still
// the previous call's, or 0.
long long standinLastEntered(int ordinal) {
    std::lock_guard<std::mutex> lock(engineLock);
    auto found = records.find(ordinal);
    return found == records.end() ? 0 : found->second.entered;
}

long long standinLastReturned(int ordinal) {
    std::lock_guard<std::mutex> lock(engineLock);
    auto found = records.find(ordinal);
    return found == records.end() ? 0 : found->second.returned;
}

int standinCallsOnDeletedMatrices(void) {
    std::lock_guard<std::mutex> lock(engineLock);
    return callsOnDeletedMatrices;
}

int standinCallCount(int ordinal) {
    std::lock_guard<std::mutex> lock(engineLock);
    auto found = records.find(ordinal);
    return found == records.end() ? 0 : found->second.calls;
}

// -1 before the first call of the ordinal since the last reset.
int standinLastArgumentCount(int ordinal) {
    std::lock_guard<std::mutex> lock(engineLock);
    auto found = records.find(ordinal);
    return found == records.end() ? -1 : static_cast<int>(found->second.arguments.size());
}

// Also answers 0 for a missing record or index, so a recorded 0 can be told apart only through
// standinLastArgumentCount.
long long standinLastArgument(int ordinal, int index) {
    std::lock_guard<std::mutex> lock(engineLock);
    auto found = records.find(ordinal);
    if (found == records.end() || index < 0 || static_cast<size_t>(index) >= found->second.arguments.size()) return 0;
    return found->second.arguments[static_cast<size_t>(index)];
}

int standinLastText(int ordinal, char* out, int capacity) {
    std::lock_guard<std::mutex> lock(engineLock);
    auto found = records.find(ordinal);
    if (found == records.end() || !found->second.hasText || capacity < 1) return -1;
    const std::string& text = found->second.text;
    // Copies at most capacity - 1 bytes but still answers the full length, so a result of capacity
    // or more means the copy was cut: "abc" into capacity 2 gives "a" and answers 3.
    const size_t copied = std::min(text.size(), static_cast<size_t>(capacity) - 1);
    std::memcpy(out, text.data(), copied);
    out[copied] = '\0';
    return static_cast<int>(text.size());
}

// Counts matrices not yet deleted; a reset does not change it.
int standinLiveMatrices(void) {
    std::lock_guard<std::mutex> lock(engineLock);
    return static_cast<int>(matrices.size());
}

}  // extern "C"
