// Seeds of the import's fuzz targets: disc images and sheets from the writers (valid and with
// each malformation), and manifests of the manifest target's fixed folder.

#include "content/fnv1a.h"
#include "fuzz/seeds.h"
#include "writers/cue_writer.h"
#include "writers/import_fixtures.h"
#include "writers/iso_writer.h"

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// The default image, one with bare names in the root and one with a divided folder give the target
// three directory shapes to index.
kavel::fuzzseeds::Registration iso("iso9660", [](kavel::fuzzseeds::Sink& s) {
    const kavel::GameDiscFiles files = kavel::makeGameDiscFiles(3000, 0);
    s.add("game.iso", kavel::gameDiscIso(files));
    kavel::IsoOptions bare;
    // Names go out without the ISO 9660 version suffix (";1"). The target aborts when an indexed
    // name still holds a ';', so names of both forms are worth having.
    bare.versionSuffix = false;
    s.add("root-files.iso", kavel::writeIsoImage({kavel::isoFile("KV-DATA.RSC", bytesOf("d")),
                                                  kavel::isoFile("readme.", bytesOf("r"))},
                                                 bare));
    std::vector<kavel::IsoNode> split;
    for (int i = 0; i < 40; ++i) {
        split.push_back(kavel::isoFile("FILE" + std::to_string(i) + ".DAT", bytesOf("x")));
    }
    // A directory record is 33 bytes plus the name, rounded up to even, so 40 names this short
    // need less than 2048 bytes. The folder would fit in one block without this forced break.
    split[20].startsNewBlock = true;
    // Bit 7 of the ISO 9660 file flags says that another record of the same file follows, but the
    // next record here names FILE6.DAT.
    split[5].tweaks.extraFlags = 0x80;
    s.add("two-blocks.iso", kavel::writeIsoImage({kavel::isoFolder("KAVEL", split)}));
});

kavel::fuzzseeds::Registration cue("cue_sheet", [](kavel::fuzzseeds::Sink& s) {
    const std::vector<kavel::CueAudioTrack> audio = {{2, std::vector<uint8_t>(2352 * 3, 1), 0},
                                                     {3, std::vector<uint8_t>(2352, 2), 150}};
    kavel::BinCueOptions options;
    // Only the sheet is kept, the sector data is dropped. The same options object is changed
    // below, so this seed must be added first.
    s.add("plain.cue", bytesOf(kavel::writeBinCue(std::vector<uint8_t>(2048 * 18, 0), audio, options).cue));
    options.mode = kavel::CdDataMode::Mode2;
    options.lowerCaseKeywords = true;
    options.crlf = true;
    options.remarks = true;
    options.dataLeadSectors = 150;
    s.add("variants.cue", bytesOf(kavel::writeBinCue(std::vector<uint8_t>(2048 * 18, 0), audio, options).cue));
    // 00:59:74 is 59 * 75 + 74 = 4499 frames, and 74 is the highest frame number within a second.
    // The last FILE line has an unquoted path with a folder in it and no TRACK after it.
    s.add("errors.cue", bytesOf("FILE \"game.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
                                "TRACK 02 AUDIO\nINDEX 00 00:00:05\nINDEX 01 00:59:74\nFILE sub/x.bin BINARY\n"));
});

kavel::fuzzseeds::Registration bin("bin_sectors", [](kavel::fuzzseeds::Sink& s) {
    const kavel::GameDiscFiles files = kavel::makeGameDiscFiles(3000, 2, 8);
    for (const kavel::CdDataMode mode : {kavel::CdDataMode::Mode1, kavel::CdDataMode::Mode2}) {
        kavel::BinCueOptions options;
        options.mode = mode;
        s.add(mode == kavel::CdDataMode::Mode1 ? "mode1.bin" : "mode2.bin", kavel::gameDiscBinCue(files, options).bin);
    }
});

// One manifest line: name, byte count and the decimal FNV-1a hash of the contents. "data archive"
// gives "kv-data.rsc 12 " and then its hash.
std::string line(const std::string& name, const std::string& bytes) {
    return name + " " + std::to_string(bytes.size()) + " " +
           std::to_string(kavel::fnv1a64(kavel::kFnv1a64Offset, bytes)) + "\n";
}

kavel::fuzzseeds::Registration manifest("manifest", [](kavel::fuzzseeds::Sink& s) {
    // Names and contents must equal the files manifest_fuzz.cpp writes into its folder, otherwise
    // the sizes and hashes here no longer describe them.
    const std::string head = "Ostra files v1\n" + line("kv-data.rsc", "data archive") + line("Kv-slide.rsc", "slides");
    s.add("valid", bytesOf(head + line("music/track02.wav", "RIFF track")));
    // 10 is the true size of "RIFF track" but 1 is not its hash, so only a check of hashes tells
    // this from the seed above.
    s.add("sizes-only", bytesOf(head + "music/track02.wav 10 1\n"));
    // A line with a field too many, a file the folder does not hold, a second kv-data.rsc with
    // another size, and an empty line.
    s.add("faults", bytesOf(head + "Intro.avi 5 5 5\nmusic/track2.wav 1 1\nkv-data.rsc 1 1\n\n"));
});

} // namespace
