// Spill queues: a heap block whose newer half moves out to a temporary file as
// a stack of chunks whenever the block fills up; and the temporary files' names.
#include "input/spill_queue.h"

#include <fcntl.h>

#include <cstring>
#include <new>

#include "fileio/file_access.h"
#include "input/input_stream.h"

namespace mrxt {

// At the start of the queue's heap block; the data area follows it.
// Positions 1 to capacity - 1 of the data area hold bytes, 0 is never used.
// The older half keeps the queue's oldest bytes for its whole life; only the
// newer half moves to and from the file.
struct SpillQueueRecord {
    int16_t top;           // position of the newest byte; 0: empty
    int16_t chunksInFile;  // chunks of chunkSize bytes in the file; 0: no file
    int16_t chunkSize;
    int16_t capacity;
};

namespace {

constexpr int kBlockSlack = 100;   // a queue's block is this much larger than its size
constexpr int kSizeStep = 128;     // step-down of the size when memory is short
constexpr int kSmallestSize = 2;   // below this the chunk would be empty
constexpr int kNameAttempts = 100;
constexpr char kNamePrefix[] = "QX";
constexpr char kNameExtension[] = ".TMP";
constexpr size_t kLongestName = kSpillNameCapacity - 1;

uint8_t* dataArea(SpillQueueRecord* q) { return reinterpret_cast<uint8_t*>(q + 1); }

SpillSlot* liveSlot(InputRun& rc, int16_t queue) {
    if (queue < 0 || queue >= kSpillSlots) return nullptr;
    SpillSlot& slot = rc.spill.slots[queue];
    return slot.queue != nullptr ? &slot : nullptr;
}

// Length of the directory part of path: up to and including its last
// backslash, slash or colon; 0 when it names a file in the current directory.
size_t directoryLength(const char* path) {
    size_t length = 0;
    for (size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':') length = i + 1;
    }
    return length;
}

// Writes the directory of path and "QX" into name; the prefix's length, or
// 0 when the longest name would not fit in capacity bytes (a cut directory
// would put the file somewhere else).
size_t writeNamePrefix(const char* path, char* name, size_t capacity) {
    size_t directory = path != nullptr ? directoryLength(path) : 0;
    if (capacity == 0 || directory + kLongestName + 1 > capacity) return 0;
    std::memcpy(name, path, directory);
    std::memcpy(name + directory, kNamePrefix, sizeof kNamePrefix);
    return directory + sizeof kNamePrefix - 1;
}

// Keeps a clock reading inside its range, so the name keeps its length bound.
int inRange(int value, int limit) { return ((value % limit) + limit) % limit; }

char* appendDecimal(char* out, int value) {
    char digits[4];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0) *out++ = digits[--count];
    return out;
}

// The candidate of one attempt after the prefix: minute, second and the
// hundredths advanced by the attempt number, which is how the later attempts
// differ while the clock stands still.
void writeCandidate(InputRun& rc, char* name, size_t prefix, int attempt) {
    TimeOfDay t = platformTimeOfDay(rc.files);
    int hundredths = inRange(t.hundredths, 100) + attempt;
    if (hundredths >= 100) hundredths -= 100;
    char* out = name + prefix;
    out = appendDecimal(out, inRange(t.minute, 60));
    out = appendDecimal(out, inRange(t.second, 60));
    out = appendDecimal(out, hundredths);
    std::memcpy(out, kNameExtension, sizeof kNameExtension);
}

// The path whose directory holds the run's spill files: the intermediate
// file's unless the caller named another.
const char* spillBase(const InputRun& rc) {
    return rc.spillNear != nullptr ? rc.spillNear : rc.state.intermediatePath;
}

// The whole path of the slot's file, put together in the table's scratch
// buffer from the spill directory and the file's own name.
const char* spillPath(InputRun& rc, const SpillSlot& slot) {
    char* path = rc.spill.path;
    size_t prefix = writeNamePrefix(spillBase(rc), path, sizeof rc.spill.path);
    if (prefix == 0) return nullptr;
    size_t directory = prefix - (sizeof kNamePrefix - 1);
    std::memcpy(path + directory, slot.fileName, std::strlen(slot.fileName) + 1);
    return path;
}

void deleteSpillFile(InputRun& rc, SpillSlot& slot) {
    const char* path = spillPath(rc, slot);
    if (path != nullptr) deleteFile(rc, path);
    slot.fileName[0] = '\0';
}

// Creates the queue's temporary file under a fresh name. The file is created
// exclusively, so an existing file of the same name (or one made between the
// look-up and the creation) is never emptied: the next name is tried instead.
FileHandle createSpillFile(InputRun& rc, SpillSlot& slot) {
    char* path = rc.spill.path;
    size_t prefix = writeNamePrefix(spillBase(rc), path, sizeof rc.spill.path);
    slot.fileName[0] = '\0';
    if (prefix == 0) return kNoFile;
    size_t directory = prefix - (sizeof kNamePrefix - 1);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        writeCandidate(rc, path, prefix, attempt);
        if (fileExists(rc, path) == 0) continue;
        FileHandle file = openFileExclusive(rc, path);
        if (file != kNoFile) {
            std::memcpy(slot.fileName, path + directory, std::strlen(path + directory) + 1);
            return file;
        }
    }
    return kNoFile;
}

// Reopens the queue's own file. It must still exist: recreating it would
// read back zeros in place of the chunks it held.
FileHandle reopenSpillFile(InputRun& rc, const SpillSlot& slot) {
    const char* path = spillPath(rc, slot);
    if (path == nullptr) return kNoFile;
    int fd = platformOpen(rc.files, path, O_RDWR | O_NOFOLLOW, 0);
    return fd < 0 ? kNoFile : fd;
}

bool seekToChunk(InputRun& rc, FileHandle file, const SpillQueueRecord* q) {
    int64_t offset = static_cast<int64_t>(q->chunksInFile) * q->chunkSize;
    return fileSeek(rc, file, offset, SeekOrigin::current) == offset;
}

// Writes the newer half of the full data area as the next chunk. False when
// the chunk could not be stored; a new file is then removed again.
bool writeNewerHalf(InputRun& rc, SpillSlot& slot) {
    SpillQueueRecord* q = slot.queue;
    bool fresh = q->chunksInFile == 0;
    FileHandle file = fresh ? createSpillFile(rc, slot) : reopenSpillFile(rc, slot);
    if (file == kNoFile) return false;
    bool ok = fresh || seekToChunk(rc, file, q);
    ok = ok && fileWrite(rc, file, dataArea(q) + q->chunkSize, q->chunkSize) == q->chunkSize;
    // A failed close may mean the data never reached the disk.
    ok = fileClose(rc, file) == 0 && ok;
    if (!ok && fresh) deleteSpillFile(rc, slot);
    return ok;
}

// Brings the newest chunk back into the newer half. False when it could not
// be read: then every chunk is given up and the queue goes on with the bytes
// of its older half, so it stays in order.
bool readNewestChunk(InputRun& rc, SpillSlot& slot) {
    SpillQueueRecord* q = slot.queue;
    --q->chunksInFile;
    FileHandle file = reopenSpillFile(rc, slot);
    bool ok = file != kNoFile && seekToChunk(rc, file, q) &&
              fileRead(rc, file, dataArea(q) + q->chunkSize, q->chunkSize) == q->chunkSize;
    if (file != kNoFile) fileClose(rc, file);
    if (!ok) q->chunksInFile = 0;
    if (q->chunksInFile == 0) deleteSpillFile(rc, slot);
    return ok;
}

}  // namespace

int16_t createSpillQueue(InputRun& rc, int16_t size) {
    SpillTable& table = rc.spill;
    if (table.liveCount >= kSpillSlots) return -1;
    int tried = size;
    void* block = nullptr;
    while (tried >= kSmallestSize) {
        block = LocalAlloc(rc.heap, static_cast<uint32_t>(tried + kBlockSlack));
        if (block != nullptr) break;
        tried -= kSizeStep;
    }
    if (block == nullptr) return -1;
    // Fewer than kSpillSlots queues live, so a slot is free.
    int16_t id = 0;
    while (id < kSpillSlots && table.slots[id].queue != nullptr) ++id;
    if (id == kSpillSlots) {
        LocalFree(rc.heap, block);
        return -1;
    }
    auto* q = new (block) SpillQueueRecord{};
    q->chunkSize = static_cast<int16_t>(tried / 2);
    q->capacity = static_cast<int16_t>(2 * q->chunkSize);
    table.slots[id].queue = q;
    table.slots[id].fileName[0] = '\0';
    ++table.liveCount;
    return id;
}

int16_t pushSpillByte(InputRun& rc, uint8_t byte, int16_t queue) {
    SpillSlot* slot = liveSlot(rc, queue);
    if (slot == nullptr) return -1;
    SpillQueueRecord* q = slot->queue;
    if (q->top + 1 < q->capacity) {
        dataArea(q)[++q->top] = byte;
        return 0;
    }
    if (!writeNewerHalf(rc, *slot)) {
        // The data area still holds its bytes; only this one has no room.
        return latchStatus(rc, statusWriteError);
    }
    ++q->chunksInFile;
    q->top = q->chunkSize;
    dataArea(q)[q->top] = byte;
    return 0;
}

int16_t popSpillByte(InputRun& rc, int16_t queue) {
    SpillSlot* slot = liveSlot(rc, queue);
    if (slot == nullptr) return -1;
    SpillQueueRecord* q = slot->queue;
    if (q->top <= 0) return -1;
    int16_t position = q->top--;
    uint8_t byte = dataArea(q)[position];
    if (position <= q->chunkSize && q->chunksInFile > 0) {
        if (readNewestChunk(rc, *slot)) {
            q->top = static_cast<int16_t>(q->capacity - 1);
        } else {
            latchStatus(rc, statusReadError);
        }
    }
    return byte;
}

int16_t destroySpillQueue(InputRun& rc, int16_t queue) {
    SpillSlot* slot = liveSlot(rc, queue);
    if (slot == nullptr || rc.spill.liveCount == 0) return 0;
    if (slot->queue->chunksInFile > 0) deleteSpillFile(rc, *slot);
    LocalFree(rc.heap, slot->queue);
    slot->queue = nullptr;
    slot->fileName[0] = '\0';
    --rc.spill.liveCount;
    return 0;
}

void destroyAllSpillQueues(InputRun& rc) {
    for (int16_t id = 0; id < kSpillSlots; ++id) destroySpillQueue(rc, id);
    // The input stream's overflow went with them; what its stack holds is
    // still delivered.
    InputStream& in = rc.input;
    if (in.spillQueue != -1) {
        in.spillQueue = -1;
        if (in.pushbackCount > in.pushbackCapacity) in.pushbackCount = in.pushbackCapacity;
    }
}

bool makeSpillFileName(InputRun& rc, const char* path, char* name, size_t capacity) {
    if (name == nullptr) return false;
    size_t prefix = writeNamePrefix(path, name, capacity);
    if (prefix == 0) {
        if (capacity > 0) name[0] = '\0';
        return false;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        writeCandidate(rc, name, prefix, attempt);
        if (fileExists(rc, name) != 0) return true;
        name[prefix] = '\0';
    }
    // Every name was taken: the bare prefix is left, which no caller may use.
    return false;
}

}  // namespace mrxt
