#pragma once

// The presentation screens of the App: entering and leaving them, the story and the intro movie,
// the screens of the Extras page, their pictures and texts, the per-frame timers and the drawing
// of the picture and text screens. The screen's own state is the PresentationScreen record.

#include <cstdint>
#include <memory>
#include <string>

union SDL_Event;

namespace kavel {

struct App;
struct AudioClip;
struct IntroVideo;
struct ResourceStore;

// Texts of the screens are at most this long.
inline constexpr size_t kMaxPresentationTextBytes = 65536;
// Slides are numbered 1..31 and each shows this long.
inline constexpr unsigned kSlideCount = 31;
inline constexpr double kSlideShowMs = 4000.0;

// Shows screen `kind` with `text` (carriage returns removed); the text is taken over and the
// caller's string is left empty. An empty text shows nothing, except for kinds 2 and 8 to 12.
void enterScreen(App& app, int kind, std::string&& text);
// Ends the current screen and goes where its kind leads: the next screen of its chain, GAME OVER,
// the steps after GAME OVER, the main menu, the Extras page, or back to the game.
void leaveScreen(App& app);
// GAME OVER with its picture and voice; without the picture the steps after it run at once.
void enterGameOver(App& app);
// The story over the main menu at a plain start; without its text or picture, the intro.
void startStory(App& app);
// The intro movie screen with its sound; false (and no screen) when the movie is not available.
bool startIntro(App& app);
// The intro's sound as a streamed clip; null when the movie has no sound or its stream does not
// open (then `error` says why).
std::shared_ptr<const AudioClip> makeIntroAudioClip(App& app, std::string& error);
// frames / frames per second in ms; 0 without a frame rate.
double introDurationMs(const IntroVideo& intro);
// The loose file the store holds under the canonical form of `name`; empty when none.
std::string looseResourcePath(const ResourceStore& store, const std::string& name);
// The story picture, made once per run into screenPictureTexture.
bool loadStoryPicture(App& app);
// The Extras commands 19 (scores), 20 (credits), 21 (intro), 22 (slide show) and 25 (information);
// false with the menu's status set when the screen cannot show, and for any other command.
bool openExtrasScreen(App& app, int command);
// Reads a GAF (its first picture) or TGA resource into pictureTexture; false keeps the old picture.
bool loadScreenPicture(App& app, const std::string& name, bool gaf);
// The next slide that loads, after slideIndex, wrapping after 31; false when none of 31 loads.
bool showNextSlide(App& app);
// The resource as Latin-1 text; empty when absent, empty, above 65,536 bytes or holding a NUL
// (the last two are reported).
std::string loadPresentationText(App& app, const std::string& name);
// "WORLD/NAME.3DG" and the language give "WORLD/NAME-FR.TXT" for "FRENCH", else "-EN.TXT"; empty
// when the path has no '.' or starts with it.
std::string levelTextName(const std::string& levelPath, const std::string& language);
// Screens 7 to 10: the picture centred on black with the score table or the credits over it; presents.
void drawPictureScreen(App& app);

// The main loop's screen timers, once a frame: the typing, the slides and the automatic ends.
void runScreenTimers(App& app);
// The death sequence's timers, once per world tick it runs.
void advanceDeathSequence(App& app, double stepMs);

// Input on a screen: whether the event leaves it (or skips the briefing), and that action.
bool screenEventActs(const App& app, const SDL_Event& event);
void actOnScreen(App& app);

// Render's text screens: 6 (the typed lines) and 1, 2, 4, 5 (a picture or the intro's frame with the
// screen's text over it). False when the screen is not of those kinds and nothing was drawn.
bool drawTextScreen(App& app);

} // namespace kavel
