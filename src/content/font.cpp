/*
 * Reads the font tables out of a GAF chunk tree and checks each size and count before trusting it.
 * decodeFont takes the table sizes from the FNT_ chunk under HEAD, unpacks the one under DATA,
 * then walks two streams in step: each font record says how many characters to take next from the
 * character stream. The result is built locally and moved out last.
 */
#include "content/font.h"

#include "content/byte_reader.h"
#include "content/chunk.h"

#include <utility>

namespace kavel {

namespace {

constexpr size_t kFontRecordStream = 0;
constexpr size_t kFontCharacterStream = 2;

// Reads 12 bytes, half of a character record. Stored picture numbers start at 1 and 0 means no
// picture, so with imageCount 5 the number 5 becomes index 4 and 6 is rejected.
bool readCharacterHalf(ByteReader& reader, uint32_t imageCount, uint32_t& image, int32_t& x, int32_t& y) {
    uint32_t number = 0;
    if (!reader.readU32(number) || !reader.readI32(x) || !reader.readI32(y) || number > imageCount) {
        return false;
    }
    image = number == 0 ? kGafNoImage : number - 1;
    return true;
}

} // namespace

bool decodeFont(std::span<const uint8_t> bytes, uint32_t imageCount, std::vector<FontGlyph>& out) {
    ChunkNode root;
    const ChunkNode* head = nullptr;
    const ChunkNode* data = nullptr;
    if (!parseGafChunks(bytes, root, head, data)) {
        return false;
    }
    const ChunkNode* headFont = findChunk(*head, "FNT_");
    const ChunkNode* dataFont = findChunk(*data, "FNT_");
    // Fonts are optional, but only as a pair: neither chunk gives success with an empty list, one
    // alone is malformed.
    if (headFont == nullptr) {
        if (dataFont != nullptr) {
            return false;
        }
        out.clear();
        return true;
    }
    if (dataFont == nullptr || headFont->data.size() != kFontHeadBytes) {
        return false;
    }
    // These reads go unchecked because the exact size test above already covers them.
    ByteReader headReader(headFont->data);
    uint32_t fontCount = 0;
    uint32_t recordBytes = 0;
    uint32_t characterBytes = 0;
    headReader.readU32(fontCount);
    headReader.readU32(recordBytes);
    headReader.seek(16);
    headReader.readU32(characterBytes);
    if (characterBytes != kFontCharacterRecordBytes ||
        (recordBytes != kFontShortRecordBytes && recordBytes != kFontLongRecordBytes) || fontCount > kFontMaxFonts) {
        return false;
    }

    std::array<ByteVector, kStreamCount> streams;
    if (!decodeFontStreams(*dataFont, streams)) {
        return false;
    }
    if (streams[kFontRecordStream].size() != static_cast<size_t>(fontCount) * recordBytes || !streams[1].empty() ||
        !streams[3].empty() || streams[kFontCharacterStream].size() % kFontCharacterRecordBytes != 0) {
        return false;
    }

    std::vector<FontGlyph> fonts(fontCount);
    ByteReader records(streams[kFontRecordStream]);
    ByteReader characters(streams[kFontCharacterStream]);
    const size_t recordWords = recordBytes / 4;
    for (FontGlyph& font : fonts) {
        // A 64-byte record fills 16 words; words 16 and 17 then keep their initial 0.
        for (size_t w = 0; w < recordWords; ++w) {
            if (!records.readU32(font.words[w])) {
                return false;
            }
        }
        // This bit announces the colours in words 16 and 17, which a short record does not have.
        if (recordBytes == kFontShortRecordBytes && (font.words[1] & kFontShortRecordForbiddenBit) != 0) {
            return false;
        }
        const uint32_t count = font.words[0];
        // Checked against the bytes left before resizing, so a false count cannot cause a large
        // allocation.
        if (count > kFontMaxCharacters || count > characters.remaining() / kFontCharacterRecordBytes) {
            return false;
        }
        font.characters.resize(count);
        for (FontCharacter& character : font.characters) {
            if (!readCharacterHalf(characters, imageCount, character.image, character.x, character.y) ||
                !readCharacterHalf(characters, imageCount, character.secondImage, character.secondX,
                                   character.secondY)) {
                return false;
            }
        }
    }
    // Leftover characters mean the counts and the stream disagree.
    if (!characters.atEnd()) {
        return false;
    }
    out = std::move(fonts);
    return true;
}

} // namespace kavel
