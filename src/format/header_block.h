// The document's 1024-byte header block: named offsets of its fields, their
// defaults, and the start values of a body that the driver writes behind its
// placeholder.
#pragma once

#include <cstdint>

#include "core/status.h"

namespace mrxt {

constexpr int kHeaderBlockSize = 1024;
constexpr int kTabTableEntries = 78;
constexpr int kPageLineArea = 71;
constexpr uint16_t kDefaultRightMargin = 70;
constexpr uint16_t kDefaultTabStop = 15;  // code byte and column of the one default stop
// The body's first two bytes: its start byte and a line end of its own.
constexpr uint8_t kOpeningBytes[] = {12, 13};

namespace header {
constexpr uint16_t pageLength = 0x000;
constexpr uint16_t pageSettingAt2 = 0x002;
constexpr uint16_t pageSettingAt4 = 0x004;
constexpr uint16_t lineCount = 0x006;
constexpr uint16_t bodyLength = 0x008;
constexpr uint16_t leftMargin = 0x00A;
constexpr uint16_t rightMargin = 0x00C;
constexpr uint16_t tabCount = 0x00E;
constexpr uint16_t tabCodeTable = 0x010;    // 78 entries of 2 bytes: code byte, 0
constexpr uint16_t tabColumnTable = 0x0AC;  // 78 entries of 16 bits
constexpr uint16_t headerLine1Length = 0x148;
constexpr uint16_t headerLine1Text = 0x149;
constexpr uint16_t headerLine1End = 0x190;
constexpr uint16_t headerLine2Length = 0x192;
constexpr uint16_t headerLine2Text = 0x193;
constexpr uint16_t headerLine2Reserved = 0x1DA;  // 10 bytes
constexpr uint16_t footerLine1Length = 0x1E4;
constexpr uint16_t footerLine1Text = 0x1E5;
constexpr uint16_t footerLine1End = 0x22C;
constexpr uint16_t footerLine2Length = 0x22E;
constexpr uint16_t footerLine2Text = 0x22F;
constexpr uint16_t footerLine2Reserved = 0x276;  // 10 bytes
constexpr uint16_t typeMarkLength = 0x280;
constexpr uint16_t typeMarkText = 0x281;  // 6 characters and an end byte
constexpr uint16_t versionLength = 0x288;
constexpr uint16_t versionText = 0x289;  // 4 characters and an end byte
constexpr uint16_t textFieldLength = 0x292;
constexpr uint16_t textFieldText = 0x293;  // 80 bytes
constexpr uint16_t deviceNameLength = 0x2E4;
constexpr uint16_t deviceNameText = 0x2E5;  // 80 bytes
constexpr uint16_t pageHeaderNumber = 0x336;
constexpr uint16_t pageFooterNumber = 0x338;
}  // namespace header

// 16-bit little-endian fields of the block.
void putHeaderWord(uint8_t* block, uint16_t offset, uint16_t value);
uint16_t getHeaderWord(const uint8_t* block, uint16_t offset);
// Fills the block with the defaults of every field.
void fillDefaultHeaderBlock(uint8_t* block);

}  // namespace mrxt
