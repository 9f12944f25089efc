// The document's 1024-byte header block: the default of every byte, its
// little-endian words.
#include "format/header_block.h"

#include <cstring>


namespace mrxt {

namespace {

constexpr uint16_t kDefaultPageLength = 66;
constexpr uint16_t kDefaultPageSetting = 6;
constexpr uint16_t kDefaultLeftMargin = 10;
constexpr int kTextFieldArea = 80;
constexpr int kDeviceNameArea = 80;

constexpr char kTypeMark[] = "IBM   ";
constexpr char kVersion[] = "1.00";
constexpr char kDeviceName[] = "PRN:";


// A text field: its length byte, then the text over an area whose rest keeps
// the filler the block already holds.
void putTextField(uint8_t* block, uint16_t lengthOffset, uint16_t textOffset, const char* text) {
    size_t length = std::strlen(text);
    block[lengthOffset] = static_cast<uint8_t>(length);
    std::memcpy(block + textOffset, text, length);
}

void putEmptyPageLine(uint8_t* block, uint16_t lengthOffset, uint16_t textOffset) {
    block[lengthOffset] = 0;
    std::memset(block + textOffset, ' ', kPageLineArea);
}

}  // namespace

void putHeaderWord(uint8_t* block, uint16_t offset, uint16_t value) {
    block[offset] = static_cast<uint8_t>(value & 0xFF);
    block[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t getHeaderWord(const uint8_t* block, uint16_t offset) {
    return static_cast<uint16_t>(block[offset] | (block[offset + 1] << 8));
}

void fillDefaultHeaderBlock(uint8_t* block) {
    // Every byte not named below is zero: the end bytes of the text fields,
    // the reserved bytes, the unused tab entries and the device name's filler.
    std::memset(block, 0, kHeaderBlockSize);

    putHeaderWord(block, header::pageLength, kDefaultPageLength);
    putHeaderWord(block, header::pageSettingAt2, kDefaultPageSetting);
    putHeaderWord(block, header::pageSettingAt4, kDefaultPageSetting);
    putHeaderWord(block, header::lineCount, 0);
    putHeaderWord(block, header::bodyLength, 0);
    putHeaderWord(block, header::leftMargin, kDefaultLeftMargin);
    putHeaderWord(block, header::rightMargin, kDefaultRightMargin);
    putHeaderWord(block, header::tabCount, 1);
    block[header::tabCodeTable] = kDefaultTabStop;
    putHeaderWord(block, header::tabColumnTable, kDefaultTabStop);

    putEmptyPageLine(block, header::headerLine1Length, header::headerLine1Text);
    putEmptyPageLine(block, header::headerLine2Length, header::headerLine2Text);
    putEmptyPageLine(block, header::footerLine1Length, header::footerLine1Text);
    putEmptyPageLine(block, header::footerLine2Length, header::footerLine2Text);

    putTextField(block, header::typeMarkLength, header::typeMarkText, kTypeMark);
    putTextField(block, header::versionLength, header::versionText, kVersion);
    block[header::textFieldLength] = 0;
    std::memset(block + header::textFieldText, ' ', kTextFieldArea);
    static_assert(sizeof(kDeviceName) - 1 <= kDeviceNameArea);
    putTextField(block, header::deviceNameLength, header::deviceNameText, kDeviceName);
}

}  // namespace mrxt
