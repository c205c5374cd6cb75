/*
 * Runs the presentation screens that cover the game or the menu, from their opening to whatever
 * follows them. enterScreen starts a screen and leaveScreen ends it, choosing the successor from
 * the kind just left and the return flags in App. In between, runScreenTimers advances the clock
 * and ends timed screens, the two draw functions paint, and screenEventActs with actOnScreen turns
 * input into a skip or a leave. Pictures and texts are loaded before enterScreen, so a failed load
 * opens nothing. Voices start after it, because it resets the audio for nearly every kind.
 */
#include "app/screens/screens.h"

#include "app/app.h"
#include "app/program/application.h"
#include "app/session/level_transition.h"
#include "app/menus/menu_panels.h"
#include "app/screens/scores.h"
#include "app/session/screen_helpers.h"
#include "audio/audio_category.h"
#include "audio/wav_stream.h"
#include "content/gaf.h"
#include "content/tga.h"
#include "content/wav.h"
#include "persist/control_action.h"

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kavel {

namespace {

constexpr const char* kIntroFile = "Intro.avi";
// Printed when the intro could not be loaded and the loader gave no message of its own, as when no
// loose file was found.
constexpr const char* kIntroAbsent = "Intro.avi is absent; restore it from your original disc image";
constexpr const char* kStoryPicture = "Common\\Data\\Extra\\story.tga";
constexpr const char* kGameOverPicture = "COMMON/DATA/EXTRA/GAME-OVER.GAF";
constexpr const char* kScorePicture = "COMMON/DATA/EXTRA/SCORE.GAF";
constexpr const char* kCreditsPicture = "COMMON/DATA/EXTRA/CREDITS.GAF";

// Times after which runScreenTimers leaves a screen unasked, measured on the screen's own
// elapsedMs.
constexpr double kStoryMs = 30000.0;
constexpr double kDeathMs = 10000.0;
constexpr double kTerminalMs = 10000.0;
constexpr double kGameOverMs = 5000.0;
constexpr int kDefaultDisplayRate = 60;
constexpr int kExtrasPage = 9;

// The match is exact; with any other language the callers take the English files.
bool french(const App& app) {
    return app.voiceLanguage == "FRENCH";
}

// Undoes the hold set by enterScreen. A path out of leaveScreen that opens no further screen has
// to come through here, or the music would stay held.
void releaseMusic(App& app) {
    app.audio.engine.setMusicHeld(false);
}

// The main menu, offering a restart only when a level-start checkpoint is held.
void openMainMenu(App& app) {
    app.menu.open(app.paused, true);
    app.menu.canRestart = app.levelStart.has_value();
}

// Falls back to 60 when there is no window, when SDL fails, or when the mode reports a rate of 0,
// which is how SDL says that the rate is unspecified.
int windowDisplayRate(const App& app) {
    if (app.window == nullptr) {
        return kDefaultDisplayRate;
    }
    const int display = SDL_GetWindowDisplayIndex(app.window);
    SDL_DisplayMode mode{};
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) {
        return kDefaultDisplayRate;
    }
    return mode.refresh_rate;
}

// A voice that cannot be read or decoded is passed over silently and the story still shows, since
// its length depends on elapsed time and not on this sound. The handle goes into screenVoice so
// that leaveScreen can stop it.
void playStoryVoice(App& app) {
    const char* name = french(app) ? "COMMON/DATA/SOUND/V-INTRO-FR.WAV" : "COMMON/DATA/SOUND/V-INTRO-UK.WAV";
    std::vector<uint8_t> bytes;
    PcmData pcm;
    if (!app.resources.read(name, bytes) || !parseWav(bytes, pcm)) {
        return;
    }
    std::string error;
    std::shared_ptr<const AudioClip> clip = makeAudioClip(std::move(pcm), error);
    if (clip) {
        app.screenVoice = app.audio.engine.play(std::move(clip), 16, 191, 65535, 0, false, true,
                                                static_cast<int32_t>(AudioCategory::Voice));
    }
}

// The information screen's rows: the keys and controls in force.
void addInformationRows(App& app) {
    addInfoRow(app, "Information", "F1", -1);
    if (app.debug) {
        addInfoRow(app, "Debug menu", "F2", -1);
    }
    for (int n = 1; n <= 9; ++n) {
        addInfoRow(app, "Weapon #" + std::to_string(n), std::to_string(n), n - 1);
    }
    // Sets the order of the rows on screen. Each number indexes both options.keys and
    // options.buttons, so it must stay within those arrays.
    static constexpr int kListedActions[] = {4, 5, 6, 8, 7, 9, 10, 11, 0, 1, 2, 3};
    for (const int action : kListedActions) {
        const auto index = static_cast<size_t>(action);
        std::string value;
        const int32_t key = app.options.keys[index];
        // A key of 0 or less counts as unbound, while for buttons only a negative value does,
        // because 0 is SDL's A button.
        if (key > 0) {
            value = SDL_GetScancodeName(static_cast<SDL_Scancode>(key));
        }
        const int32_t button = app.options.buttons[index];
        if (button >= 0) {
            const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
            if (name != nullptr && name[0] != '\0') {
                // Key and button share one row: "Space" with button "a" gives "Space / a", and a
                // button alone stands without the slash.
                value += value.empty() ? name : std::string(" / ") + name;
            }
        }
        // An action bound to neither a key nor a button gets no row.
        if (!value.empty()) {
            addInfoRow(app, std::string(actionDisplayName(action)), value, -1);
        }
    }
    addInfoRow(app, "Menu", "Esc / Start", -1);
    addInfoRow(app, "Aim", "Mouse / right stick", -1);
    addInfoRow(app, "Move", "Left stick / arrows", -1);
    if (app.options.mouseFire != 0) {
        addInfoRow(app, "Mouse fire", "Button " + std::to_string(app.options.mouseFire), -1);
    }
    if (app.options.mouseThrust != 0) {
        addInfoRow(app, "Mouse forward", "Button " + std::to_string(app.options.mouseThrust), -1);
    }
    addInfoRow(app, "Controller fire", "Right trigger", -1);
}

// Each case gets its resources before it enters the screen, so on failure the menu stays as it
// was, apart from the status line that tells why.
bool openExtras(App& app, int command) {
    switch (command) {
    case kMenuCommandScores:
        if (!loadScreenPicture(app, kScorePicture, true)) {
            app.menu.status = "Original score background is missing.";
            return false;
        }
        // Called only once the picture is there: loadScores clears scoresJustStored, and a failed
        // opening must not use that flag up.
        loadScores(app);
        enterScreen(app, kScreenScores, std::string());
        return true;
    case kMenuCommandCredits: {
        std::string text = loadPresentationText(
            app, french(app) ? "COMMON/DATA/EXTRA/CREDITS-FR.TXT" : "COMMON/DATA/EXTRA/CREDITS-EN.TXT");
        if (text.empty() || !loadScreenPicture(app, kCreditsPicture, true)) {
            app.menu.status = "Original credits resources are missing.";
            return false;
        }
        enterScreen(app, kScreenCredits, std::move(text));
        return true;
    }
    case kMenuCommandIntro:
        if (!startIntro(app)) {
            app.menu.status = "Intro animation file is not present or cannot be decoded.";
            return false;
        }
        return true;
    case kMenuCommandSlideShow:
        // Zero means no slide yet, so showNextSlide begins with number 1.
        app.slideIndex = 0;
        if (!showNextSlide(app)) {
            app.menu.status = "Original slideshow resources are missing.";
            return false;
        }
        // The deadline is on the screen's elapsedMs, so the first change comes 4000 ms into the
        // show.
        app.nextSlideMs = kSlideShowMs;
        enterScreen(app, kScreenSlideShow, std::string());
        return true;
    case kMenuCommandControlsHelp:
        app.scrollLines.clear();
        app.scrollOffset = 0;
        app.scrollNextMs = 0;
        addInformationRows(app);
        enterScreen(app, kScreenInformation, std::string());
        // Queued after enterScreen, whose audio reset comes before any sound of the new screen.
        app.audio.queueVoice("V-HELP.WAV", 0, 1000, 5000);
        app.audio.playDueVoices();
        return true;
    default:
        return false;
    }
}

// The picture of a GAF: the image of the first step of its first sequence.
const GafImage* firstPicture(const GafAnimation& animation) {
    if (animation.sequences.empty() || animation.sequences[0].steps.empty()) {
        return nullptr;
    }
    const uint32_t image = animation.sequences[0].steps[0].image;
    // The index comes from the file's step data, so it is checked against the images held before
    // it is used. The pointer returned is valid only as long as the animation lives.
    return image < animation.images.size() ? &animation.images[image] : nullptr;
}

// Size of the drawing area in virtual units, of which the central 640 by 480 hold the screen's
// layout.
struct PictureCanvas {
    float width = 640.0f;
    float height = 480.0f;
};

// Widens or heightens the 640 by 480 area to the window's shape, never shrinking it. A 1920x1080
// window gives about 853.3 by 480, and a 1280x1024 one gives 640 by 512. The lower limit of 1
// keeps a window of zero size from dividing by zero.
PictureCanvas canvasOf(const Gfx& gfx) {
    const float aspect =
        static_cast<float>(std::max(gfx.drawableWidth, 1)) / static_cast<float>(std::max(gfx.drawableHeight, 1));
    return {std::max(640.0f, 480.0f * aspect), std::max(480.0f, 640.0f / aspect)};
}

void emitTexturedQuad(Gfx& gfx, uint32_t texture, float x0, float y0, float x1, float y1) {
    gfx.beginQuads(texture, false, nullptr);
    gfx.emitQuad(x0, y0, 0.0f, 0.0f, x1, y0, 1.0f, 0.0f, x1, y1, 1.0f, 1.0f, x0, y1, 0.0f, 1.0f);
    gfx.endQuads();
}

// Shifts the modelview matrix for the length of a scope. Copying is forbidden because each copy
// would pop the matrix stack once more.
struct Translated {
    Translated(float x, float y) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glTranslatef(x, y, 0.0f);
    }
    ~Translated() {
        // The mode is selected again because glPopMatrix works on the current mode's stack, which
        // drawing inside the scope may have changed.
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    Translated(const Translated&) = delete;
    Translated& operator=(const Translated&) = delete;
};

// The intro's frame for the voice's position into introFrameTexture, decoded only when the frame
// changes. False after a decoding failure (reported).
bool updateIntroFrame(App& app) {
    IntroVideo& video = app.intro.video;
    if (video.frames.empty()) {
        return true;
    }
    // The sound leads and the picture follows it, so a slow frame skips pictures and does not
    // drift from the voice. Without a voice position the screen's elapsed time serves.
    const double position = app.audio.engine.voicePositionMs(app.screenVoice).value_or(app.screen.elapsedMs);
    // At 15 frames per second, 2500 ms gives 37.5 and so frame 37. The clamp below holds the last
    // frame once the position runs past the end.
    const double wanted = std::trunc(std::max(position, 0.0) * video.framesPerSecond / 1000.0);
    const double last = static_cast<double>(video.frames.size() - 1);
    const auto frame = static_cast<int64_t>(std::clamp(wanted, 0.0, last));
    if (frame == app.introFrameIndex && app.introFrameTexture != 0) {
        return true;
    }
    RgbaImage& image = app.intro.frame;
    std::string error;
    if (!video.decodeFrame(static_cast<uint64_t>(frame), image, error)) {
        std::fprintf(stderr, "intro frame failed: %s\n", error.c_str());
        return false;
    }
    Gfx& gfx = app.gfx;
    // Every frame of the movie has its size: the texture made for the first is updated in place.
    const auto width = static_cast<int32_t>(image.width);
    const auto height = static_cast<int32_t>(image.height);
    if (app.introFrameTexture == 0) {
        app.introFrameTexture = gfx.createTexture(image.pixels.data(), width, height, false);
        if (app.introFrameTexture == 0) {
            std::fprintf(stderr, "intro frame failed: %s\n", "the frame does not fit a texture");
            return false;
        }
    } else {
        glBindTexture(GL_TEXTURE_2D, app.introFrameTexture);
        // The texture was bound past Gfx, so its record of the bound texture is set to match.
        gfx.boundTexture = app.introFrameTexture;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    }
    // Set only after a successful upload, so the index always names the picture that the texture
    // holds.
    app.introFrameIndex = frame;
    return true;
}

bool isConfirmKey(SDL_Keycode key) {
    return key == SDLK_RETURN || key == SDLK_ESCAPE || key == SDLK_SPACE || key == SDLK_KP_ENTER;
}

} // namespace

// Takes the text over and starts the clocks, input latches and audio of the new screen. The start
// may show nothing, so code below that depends on the result reads app.screen.kind and not the
// argument.
void enterScreen(App& app, int kind, std::string&& text) {
    app.screen.start(kind, std::move(text));
    app.screen.inputArmed = false;
    if (app.screen.kind == kScreenTerminal) {
        // One step per display refresh in whole milliseconds: 60 Hz gives 16 and 144 Hz gives 6.
        // The minimum of 1 keeps rates above 1000 from giving a period of zero.
        app.screen.framePeriodMs = std::max(1, 1000 / windowDisplayRate(app));
    }
    app.screenTickMs = shellTicksMs();
    app.fireLatched = true;
    // The death screen leaves the sounds of the game alone; for the other kinds they are reset,
    // even if the text then gave no screen.
    if (kind != kScreenDeath) {
        app.audio.reset();
    }
    // Music is held only while a screen shows: a text that gave no screen must not silence it.
    const int shown = app.screen.kind;
    app.audio.engine.setMusicHeld(shown != kScreenNone && shown != kScreenBriefing && shown != kScreenDeath);
}

// Clears up first, then decides where to go. Death and GAME OVER are handled before the return
// flags, which therefore stay set through that chain. The flags in turn come before the switch, so
// a screen opened from Extras goes back there and not on to its usual successor.
void leaveScreen(App& app) {
    // Kept aside because the reset below clears the record, while the choice of what follows needs
    // the old kind.
    const int left = app.screen.kind;
    app.audio.engine.stopVoice(app.screenVoice);
    app.screenVoice = 0;
    resetPresentationScreen(app.screen);
    app.fireLatched = true;
    app.gfx.destroyTexture(app.introFrameTexture);
    app.introFrameTexture = 0;
    app.introFrameIndex = -1;

    if (left == kScreenIntro) {
        // Stops and joins the read-ahead; the next start loads the movie afresh.
        app.intro = IntroPlayback{};
    } else if (left == kScreenDeath) {
        enterGameOver(app);
        return;
    } else if (left == kScreenGameOver) {
        afterGameOver(app);
        return;
    }

    if (app.returnToMainMenu) {
        app.returnToMainMenu = false;
        openMainMenu(app);
        releaseMusic(app);
        return;
    }
    if (app.returnToExtras) {
        app.returnToExtras = false;
        app.menu.page = kExtrasPage;
        releaseMusic(app);
        return;
    }
    switch (left) {
    case kScreenStory:
        // On success startIntro has already entered the next screen and set the music hold, so
        // only a failure releases it.
        if (!startIntro(app)) {
            releaseMusic(app);
        }
        break;
    case kScreenTerminal:
        // A copy is passed because enterScreen empties the string it is given, and the ending's
        // text is to stay in App.
        enterScreen(app, kScreenLevelText, std::string(app.endingFirstText));
        break;
    case kScreenLevelText:
        enterScreen(app, kScreenEndingText, std::string(app.endingSecondText));
        break;
    case kScreenEndingText:
        app.inGame = false;
        app.menu.open(app.paused, true);
        releaseMusic(app);
        break;
    default:
        releaseMusic(app);
        // The banner waits until the briefing is gone and the level itself is in view.
        if (left == kScreenBriefing) {
            postLevelBanner(app.world);
        }
        break;
    }
}

void enterGameOver(App& app) {
    if (!loadScreenPicture(app, kGameOverPicture, true)) {
        afterGameOver(app);
        return;
    }
    enterScreen(app, kScreenGameOver, std::string());
    app.audio.playUiSound("V-GAME-OVER.WAV", true);
}

void startStory(App& app) {
    // The intro follows the story: its decoder loads while the story plays.
    app.introDecoderLoad.start();
    std::string text =
        loadPresentationText(app, french(app) ? "COMMON/DATA/EXTRA/STORY-FR.TXT" : "COMMON/DATA/EXTRA/STORY-EN.TXT");
    // The text is tested first, so the picture is not loaded for a story that cannot show anyway.
    if (!text.empty() && loadStoryPicture(app)) {
        enterScreen(app, kScreenStory, std::move(text));
        playStoryVoice(app);
        return;
    }
    if (!startIntro(app)) {
        releaseMusic(app);
    }
}

// Loads the movie at the first call and remembers the outcome. After a failure no intro screen is
// ever left, so triedOnce stays set and later calls return false without reading or reporting
// again. After a showing, leaveScreen clears the record and the next call loads anew.
bool startIntro(App& app) {
    IntroPlayback& intro = app.intro;
    app.introDecoderLoad.stop();
    if (!intro.triedOnce) {
        intro.triedOnce = true;
        const std::string path = looseResourcePath(app.resources, kIntroFile);
        std::string error;
        intro.available = !path.empty() && intro.video.loadFile(path, error);
        if (!intro.available) {
            std::fprintf(stderr, "intro skipped: %s\n", error.empty() ? kIntroAbsent : error.c_str());
        }
    }
    if (!intro.available) {
        return false;
    }
    enterScreen(app, kScreenIntro, std::string());
    std::string error;
    std::shared_ptr<const AudioClip> clip = makeIntroAudioClip(app, error);
    if (clip) {
        app.screenVoice = app.audio.engine.playClip(std::move(clip), 255, 1.0f, 0.0f, false, true,
                                                    static_cast<int32_t>(AudioCategory::Movie));
    } else {
        // An empty error means that the movie simply has no sound, which is not worth a message.
        // In either case the movie plays on silently.
        if (!error.empty()) {
            std::fprintf(stderr, "intro audio: %s\n", error.c_str());
        }
        app.screenVoice = 0;
    }
    // No frame has this index, so updateIntroFrame decodes one on its first call.
    app.introFrameIndex = -1;
    return true;
}

// The sound is not read into memory here: the stream is opened on the movie file itself with the
// chunk list found by the loader, and the clip takes the stream over.
std::shared_ptr<const AudioClip> makeIntroAudioClip(App& app, std::string& error) {
    const IntroVideo& video = app.intro.video;
    if (video.audioChunks.empty()) {
        return nullptr;
    }
    std::shared_ptr<WavStream> stream = openPcmChunkStream(video.path, video.audioRate, video.audioChannels,
                                                           video.audioBits, video.audioChunks, error);
    if (!stream) {
        return nullptr;
    }
    return makeStreamedClip(std::move(stream));
}

double introDurationMs(const IntroVideo& intro) {
    // Written as a negation so that NaN is caught too. A duration of 0 makes runScreenTimers end
    // the intro at its first check; otherwise 1500 frames at 15 per second give 100000 ms.
    if (!(intro.framesPerSecond > 0.0)) {
        return 0.0;
    }
    return static_cast<double>(intro.frames.size()) / intro.framesPerSecond * 1000.0;
}

std::string looseResourcePath(const ResourceStore& store, const std::string& name) {
    // The map is keyed by canonical names, so a raw name could miss an entry that exists. The
    // value found is the path to open.
    const auto found = store.looseFiles.find(canonicalResourceName(name));
    return found != store.looseFiles.end() ? found->second : std::string();
}

bool loadStoryPicture(App& app) {
    // leaveScreen does not destroy this texture, so a second story reuses it.
    if (app.screenPictureTexture != 0) {
        return true;
    }
    std::vector<uint8_t> bytes;
    RgbaImage image;
    if (!app.resources.read(kStoryPicture, bytes) || !decodeTga(bytes, image)) {
        return false;
    }
    app.screenPictureTexture = app.gfx.createTexture(image.pixels.data(), static_cast<int32_t>(image.width),
                                                     static_cast<int32_t>(image.height), false);
    std::printf("loaded story image (%dx%d)\n", static_cast<int>(image.width), static_cast<int>(image.height));
    return true;
}

bool openExtrasScreen(App& app, int command) {
    if (!openExtras(app, command)) {
        return false;
    }
    // Set only once a screen has opened. Set after a failure, it would send the next unrelated
    // screen to the Extras page when left.
    app.returnToExtras = true;
    return true;
}

bool loadScreenPicture(App& app, const std::string& name, bool gaf) {
    std::vector<uint8_t> bytes;
    if (!app.resources.read(name, bytes)) {
        return false;
    }
    uint32_t texture = 0;
    int width = 0;
    int height = 0;
    if (gaf) {
        GafAnimation animation;
        if (decodeGaf(bytes, animation, kGafModeFirstStepOfFirstSequence)) {
            if (const GafImage* picture = firstPicture(animation)) {
                // The picture points into the animation, so the texture is made and the size
                // copied before the animation goes out of scope.
                texture = app.gfx.createImageTexture(*picture, false);
                width = static_cast<int>(picture->width);
                height = static_cast<int>(picture->height);
            }
        }
    } else {
        RgbaImage image;
        if (decodeTga(bytes, image)) {
            width = static_cast<int>(image.width);
            height = static_cast<int>(image.height);
            texture = app.gfx.createTexture(image.pixels.data(), width, height, false);
        }
    }
    if (texture == 0) {
        return false;
    }
    // The old picture goes only now that the new texture exists, so a failed load leaves texture
    // and size as they were.
    app.gfx.destroyTexture(app.pictureTexture);
    app.pictureTexture = texture;
    app.pictureWidth = width;
    app.pictureHeight = height;
    return true;
}

// Tries each number once, starting after the current slide and coming to that slide itself last.
// From 5 the order is 6 to 31, then 1 to 5, so a single usable slide simply shows again.
bool showNextSlide(App& app) {
    for (unsigned attempt = 0; attempt < kSlideCount; ++attempt) {
        const unsigned previous = app.slideIndex > 0 ? static_cast<unsigned>(app.slideIndex) : 0u;
        // Maps 0 to 1, 7 to 8 and 31 back to 1.
        app.slideIndex = static_cast<int>(previous % kSlideCount + 1);
        char name[32];
        std::snprintf(name, sizeof name, "slides/slide-%03u.tga", static_cast<unsigned>(app.slideIndex));
        if (loadScreenPicture(app, name, false)) {
            return true;
        }
    }
    return false;
}

std::string loadPresentationText(App& app, const std::string& name) {
    std::vector<uint8_t> bytes;
    if (!app.resources.read(name, bytes) || bytes.empty()) {
        return {};
    }
    // A NUL or an excessive size suggests that this is no text at all, so it is refused whole and
    // not cut short.
    if (bytes.size() > kMaxPresentationTextBytes || std::find(bytes.begin(), bytes.end(), 0) != bytes.end()) {
        std::fprintf(stderr, "invalid presentation text: %s\n", name.c_str());
        return {};
    }
    return std::string(bytes.begin(), bytes.end());
}

std::string levelTextName(const std::string& levelPath, const std::string& language) {
    // The last dot counts, so "WORLD/A.B.3DG" gives "WORLD/A.B-EN.TXT".
    const size_t dot = levelPath.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    return levelPath.substr(0, dot) + (language == "FRENCH" ? "-FR.TXT" : "-EN.TXT");
}

void drawPictureScreen(App& app) {
    Gfx& gfx = app.gfx;
    const PictureCanvas canvas = canvasOf(gfx);
    gfx.clear(0.0f, 0.0f, 0.0f);
    // The background is drawn opaque; blending is switched on again for the text that follows.
    glDisable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // One picture pixel takes one canvas unit. A picture 640 wide on a canvas of 853.3 starts at
    // about 106.7, and one wider than the canvas starts below zero and is cropped equally on both
    // sides.
    const float x0 = (canvas.width - static_cast<float>(app.pictureWidth)) / 2.0f;
    const float y0 = (canvas.height - static_cast<float>(app.pictureHeight)) / 2.0f;
    emitTexturedQuad(gfx, app.pictureTexture, x0, y0, x0 + static_cast<float>(app.pictureWidth),
                     y0 + static_cast<float>(app.pictureHeight));
    glEnable(GL_BLEND);

    bool scrolledOut = false;
    {
        const float offsetX = (canvas.width - 640.0f) / 2.0f;
        const float offsetY = (canvas.height - 480.0f) / 2.0f;
        const Translated frame(offsetX, offsetY);
        if (app.screen.kind == kScreenScores) {
            app.hud.drawScoreTable(gfx, app.scores, app.scoreNotice);
        } else if (app.screen.kind == kScreenCredits) {
            // The text rises half a pixel every 14 ms through the column x 380..640.
            const float y = 479.0f - static_cast<float>(app.screen.elapsedMs / 14.0 * 0.5);
            GLint viewport[4] = {0, 0, 1, 1};
            glGetIntegerv(GL_VIEWPORT, viewport);
            const auto vw = static_cast<float>(viewport[2]);
            const auto vh = static_cast<float>(viewport[3]);
            glEnable(GL_SCISSOR_TEST);
            // The scissor box is in window pixels, not canvas units, hence the scaling by the
            // viewport. At 1920x1080 one unit is 2.25 pixels, so the column starts at 1095 and is
            // 585 wide. OpenGL counts y from the bottom, but the margins above and below are
            // equal, so no flip is needed.
            glScissor(static_cast<GLint>((offsetX + 380.0f) * vw / canvas.width) + viewport[0],
                      static_cast<GLint>(vh * offsetY / canvas.height) + viewport[1],
                      static_cast<GLsizei>(vw * 260.0f / canvas.width), static_cast<GLsizei>(vh * 480.0f / canvas.height));
            const float height = app.hud.drawTextLines(gfx, app.screen.text, 380.0f, y, 4, 260.0f, true);
            glDisable(GL_SCISSOR_TEST);
            // True once the last line has risen past the top of the layout. A text 1000 units high
            // gets there after about 41.4 seconds.
            scrolledOut = height + y < 0.0f;
        }
    }
    // Left only after the scope above has restored the matrix, as leaving may open another screen
    // or the menu. The frame already drawn is still presented.
    if (scrolledOut) {
        leaveScreen(app);
    }
    gfx.present();
}

void runScreenTimers(App& app) {
    const uint64_t now = shellTicksMs();
    PresentationScreen& screen = app.screen;
    // The death screen is left out because advanceDeathSequence moves its clock with the world's
    // ticks; counting frames here as well would run it too fast.
    if (screen.kind != kScreenNone && screen.kind != kScreenDeath) {
        // The subtraction is unsigned, so the smaller value is taken: a stored tick ahead of now
        // gives 0 and not a huge time.
        const double elapsed = static_cast<double>(now - std::min(now, app.screenTickMs));
        if (screen.advance(elapsed) && screen.kind == kScreenBriefing) {
            app.audio.playBip();
        }
    }
    if (screen.kind == kScreenSlideShow && screen.elapsedMs >= app.nextSlideMs) {
        if (!showNextSlide(app)) {
            leaveScreen(app);
        }
        // Counted from now and not from the missed deadline, so a long frame delays the show and
        // does not flash several slides: a change at 4010 ms sets the next for 8010.
        app.nextSlideMs = screen.elapsedMs + kSlideShowMs;
    }
    const double voiceMs = app.audio.engine.voicePositionMs(app.screenVoice).value_or(screen.elapsedMs);
    bool timeUp = false;
    switch (screen.kind) {
    case kScreenDeath:
        timeUp = screen.elapsedMs >= kDeathMs;
        break;
    case kScreenTerminal:
        timeUp = screen.elapsedMs >= kTerminalMs;
        break;
    case kScreenGameOver:
        timeUp = screen.elapsedMs >= kGameOverMs;
        break;
    case kScreenStory:
        timeUp = screen.elapsedMs >= kStoryMs;
        break;
    case kScreenIntro:
        // Judged by the same clock that picks the frames, so picture and end agree.
        timeUp = voiceMs >= introDurationMs(app.intro.video);
        break;
    // The remaining kinds have no time limit here; the credits, for one, end in drawPictureScreen
    // when their text has scrolled out.
    default:
        break;
    }
    if (timeUp) {
        leaveScreen(app);
    }
    app.screenTickMs = now;
}

// The death screen's time moves only here, so it stands still while the world does not tick. The
// end itself is still found by runScreenTimers.
void advanceDeathSequence(App& app, double stepMs) {
    app.screen.advance(stepMs);
}

// Unlike drawPictureScreen this does not present, so the caller must do so after a true result.
bool drawTextScreen(App& app) {
    const int kind = app.screen.kind;
    if (kind != kScreenTerminal && kind != kScreenStory && kind != kScreenIntro && kind != kScreenLevelText &&
        kind != kScreenEndingText) {
        return false;
    }
    Gfx& gfx = app.gfx;
    const PictureCanvas canvas = canvasOf(gfx);
    const float offsetX = (canvas.width - 640.0f) / 2.0f;
    const float offsetY = (canvas.height - 480.0f) / 2.0f;
    gfx.clear(0.0f, 0.0f, 0.0f);
    if (kind == kScreenIntro) {
        if (!updateIntroFrame(app)) {
            leaveScreen(app);
            // The kind was a text screen when the call began, so it counts as drawn although
            // another screen may be current by now.
            return true;
        }
        if (app.introFrameTexture != 0) {
            const auto width = static_cast<float>(std::max<uint32_t>(app.intro.video.width, 1));
            const auto height = static_cast<float>(std::max<uint32_t>(app.intro.video.height, 1));
            // The smaller ratio keeps the whole frame visible in its own proportions: 320x240 on
            // 853.3 by 480 is doubled to 640x480 and starts at about x 106.7.
            const float scale = std::min(canvas.height / height, canvas.width / width);
            const float x0 = (canvas.width - width * scale) / 2.0f;
            const float y0 = (canvas.height - height * scale) / 2.0f;
            emitTexturedQuad(gfx, app.introFrameTexture, x0, y0, x0 + width * scale, y0 + height * scale);
        }
    } else if (kind != kScreenTerminal) {
        // The two ending texts share one texture and the story has its own. Whichever is used is
        // stretched to 640 by 480 whatever its size.
        const uint32_t picture =
            kind == kScreenLevelText || kind == kScreenEndingText ? app.textScreenTexture : app.screenPictureTexture;
        if (picture != 0) {
            const Translated frame(offsetX, offsetY);
            emitTexturedQuad(gfx, picture, 0.0f, 0.0f, 640.0f, 480.0f);
        }
    }
    // The shift around the picture has already been undone at the end of its block, so the two do
    // not add up.
    const Translated frame(offsetX, offsetY);
    app.hud.drawScreen(gfx, app.screen);
    return true;
}

void actOnScreen(App& app) {
    if (app.screen.kind == kScreenBriefing) {
        // A briefing is not left directly: the request is only noted in the record, and whoever
        // advances the screen acts on it.
        app.screen.skipRequested = true;
    } else {
        leaveScreen(app);
    }
}

// Decides without changing anything, so it can be asked before actOnScreen. While a briefing is
// still being typed, only confirming or firing input counts, so that a stray key does not skip the
// text.
bool screenEventActs(const App& app, const SDL_Event& event) {
    const int kind = app.screen.kind;
    const size_t fire = static_cast<size_t>(ControlAction::fire);
    const bool typing = kind == kScreenBriefing && !app.screen.typingFinished;
    switch (event.type) {
    case SDL_KEYDOWN: {
        // A key held down would otherwise leave one screen after another.
        if (event.key.repeat != 0) {
            return false;
        }
        if (kind == kScreenInformation || typing) {
            // The test for a positive key keeps an unbound fire action from matching a key that
            // SDL reports with scancode 0.
            const bool fireKey = typing && app.options.keys[fire] > 0 &&
                                 app.options.keys[fire] == static_cast<int32_t>(event.key.keysym.scancode);
            return isConfirmKey(event.key.keysym.sym) || fireKey;
        }
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN: {
        if (!app.controller.isActiveInstance(event.cbutton.which) || app.controllerHeld) {
            return false;
        }
        const int button = event.cbutton.button;
        if (kind == kScreenInformation) {
            return button == SDL_CONTROLLER_BUTTON_A || button == SDL_CONTROLLER_BUTTON_B ||
                   button == SDL_CONTROLLER_BUTTON_START;
        }
        if (typing) {
            return button == SDL_CONTROLLER_BUTTON_A || button == SDL_CONTROLLER_BUTTON_B ||
                   button == app.options.buttons[fire];
        }
        return true;
    }
    case SDL_MOUSEBUTTONDOWN: {
        const int button = event.button.button;
        // The left button acts on every screen, even while a briefing is being typed.
        if (button == SDL_BUTTON_LEFT) {
            return true;
        }
        if (kind == kScreenBriefing) {
            // SDL numbers mouse buttons from 1, so a mouseFire of 0 matches none.
            return button == app.options.mouseFire;
        }
        return kind == kScreenTerminal || kind == kScreenScores || kind == kScreenGameOver || kind == kScreenDeath;
    }
    default:
        return false;
    }
}

} // namespace kavel
