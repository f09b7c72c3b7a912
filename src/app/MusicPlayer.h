#pragma once
// The background music: one MP3 file played in a loop. The main window talks
// to this small interface, so its menu logic can be checked with a stand-in
// where no sound device exists.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class MusicPlayer {
public:
    virtual ~MusicPlayer() = default;
    // Starts the file from the beginning, looping; false when it cannot be opened.
    virtual bool Play(const QString& path) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
    // Called when the player stops on its own (a broken file, a lost device).
    void SetStoppedHandler(std::function<void()> h) { stopped_ = std::move(h); }

protected:
    void notifyStopped() {
        if (stopped_) stopped_();
    }

private:
    std::function<void()> stopped_;
};

// The player over Qt Multimedia. It lives in a module of its own
// (libhexmusic.so beside the program), so Qt Multimedia and the sound
// libraries are loaded when music is first played, not at every start; the
// module's entry hexlore_music_player hands out a new player.
std::unique_ptr<MusicPlayer> CreateQtMusicPlayer(QObject* parent);
extern "C" MusicPlayer* hexlore_music_player(QObject* parent);

// The player the main window uses from now on (tests install a stand-in
// before the window is built); without one, the Qt player from the module.
// When the module cannot be loaded the player plays nothing and the user is
// told why the first time music is asked for.
void SetMusicPlayerFactory(std::function<std::unique_ptr<MusicPlayer>(QObject*)> factory);
std::unique_ptr<MusicPlayer> CreateMusicPlayer(QObject* parent);
