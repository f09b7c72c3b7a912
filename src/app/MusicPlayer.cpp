#include "app/MusicPlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace {

class QtMusicPlayer final : public MusicPlayer {
public:
    explicit QtMusicPlayer(QObject* parent) : player_(new QMediaPlayer(parent)), audio_(new QAudioOutput(parent)) {
        player_->setAudioOutput(audio_);
        player_->setLoops(QMediaPlayer::Infinite);
        QObject::connect(player_, &QMediaPlayer::errorOccurred, player_, [this] { giveUp(); });
        // Some back ends find a file they cannot decode without raising an error.
        QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, player_, [this](QMediaPlayer::MediaStatus st) {
            if (st == QMediaPlayer::InvalidMedia) giveUp();
        });
    }
    ~QtMusicPlayer() override {
        player_->stop();
        delete player_;
        delete audio_;
    }
    bool Play(const QString& path) override {
        if (!QFileInfo(path).isFile()) return false;
        player_->stop();
        // A failure found while starting is this call's answer, not a later stop.
        starting_ = true;
        wanted_ = true;
        // A URL, not a command string: blanks and any other character are fine.
        player_->setSource(QUrl::fromLocalFile(path));
        if (wanted_ && player_->error() == QMediaPlayer::NoError) player_->play();
        starting_ = false;
        if (wanted_ && player_->error() == QMediaPlayer::NoError) return true;
        wanted_ = false;
        return false;
    }
    void Stop() override {
        wanted_ = false;
        player_->stop();
    }
    bool IsPlaying() const override {
        return wanted_ && player_->error() == QMediaPlayer::NoError;
    }

private:
    void giveUp() {
        const bool wasWanted = wanted_;
        wanted_ = false;
        player_->stop();
        if (wasWanted && !starting_) notifyStopped();
    }

    QMediaPlayer* player_;
    QAudioOutput* audio_;
    bool wanted_ = false;
    bool starting_ = false;
};

}  // namespace

namespace {

// GStreamer's JACK sink ranks first among the sound outputs; tried where no
// JACK server runs, it fails and leaves its registry folder in /dev/shm for
// good. The music goes to the desktop's ordinary sound service instead,
// unless the user ranks the JACK elements in GStreamer's own setting. Read by
// GStreamer once, when the first player starts it.
void KeepJackSinkOut() {
    QByteArray ranks = qgetenv("GST_PLUGIN_FEATURE_RANK");
    if (ranks.contains("jack")) return;
    if (!ranks.isEmpty()) ranks += ',';
    ranks += "jackaudiosink:NONE,jackaudiosrc:NONE";
    qputenv("GST_PLUGIN_FEATURE_RANK", ranks);
}

}  // namespace

std::unique_ptr<MusicPlayer> CreateQtMusicPlayer(QObject* parent) {
    KeepJackSinkOut();
    return std::make_unique<QtMusicPlayer>(parent);
}

extern "C" Q_DECL_EXPORT MusicPlayer* hexlore_music_player(QObject* parent) {
    return CreateQtMusicPlayer(parent).release();
}
