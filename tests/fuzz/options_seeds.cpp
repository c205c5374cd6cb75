/*
 * Gives the options target its starting inputs: two files written by formatOptionsText, one from a
 * default record and one from a changed record, then short texts written by hand. The texts vary
 * blank lines, number forms, quoting, repeated names and shared key numbers.
 */
#include "fuzz/seeds.h"
#include "persist/options_file.h"

#include <string>

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

kavel::fuzzseeds::Registration reg("options", [](kavel::fuzzseeds::Sink& s) {
    s.add("default.cfg", bytesOf(kavel::formatOptionsText(kavel::GameOptions{})));
    kavel::GameOptions changed;
    changed.playerName = R"(Ann "the" \ x)";
    changed.saveProfile = "slot 2";
    // A float cannot hold 1e-5 exactly, and the target compares the fields bit for bit, so the
    // written text must carry enough digits to give back the same float.
    changed.ambience = 1e-5f;
    changed.keys[7] = 60;
    changed.keys[10] = 0;
    changed.buttons[11] = 15;
    s.add("changed.cfg", bytesOf(kavel::formatOptionsText(changed)));
    const char* const lines[] = {
        "",
        "# Kavel port preferences\nversion=1\n\n   # note = x\n \t\r\n",
        "video.width=1600\r\nvideo.height=1000\r\n",
        "video.width = 1600",
        "video.width=+1600",
        "video.width=1600px",
        "video.width=1e3",
        "video.width=",
        "video.vsync=true",
        "audio.music_volume=.5\naudio.ducking=5e-1",
        "audio.music_volume=nan",
        "audio.music_volume=inf",
        "audio.music_volume=1.5",
        "audio.fx_mix=3.39999995e+38",
        "session.name=\"Ann",
        "session.name=\"Ann\" x",
        "session.name=Ann",
        "session.name=\"Ann\\\"\"\v",
        "version=2",
        "version=1\nversion=1",
        "video.width=1600\nvideo.width=1600",
        "my.option=1\nmy.option=2",
        "=5",
        "just some words",
        "\n# c\nbad line",
        "key.map=60",
        "key.map=60\nkey.panel_help=60",
        "key.fire=78\nkey.map=60",
        "controller.fire=-1\ncontroller.map=0",
        "video.fxaa=1\nvideo.smaa=1",
    };
    // The number is the text's place in the list, so the empty text is line0.cfg and a text
    // inserted in the middle renames those after it.
    int n = 0;
    for (const char* text : lines) {
        s.add("line" + std::to_string(n++) + ".cfg", bytesOf(text));
    }
});

} // namespace
