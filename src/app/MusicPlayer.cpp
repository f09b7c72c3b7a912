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
        QObject::connect(player_, &QMediaPlayer::errorOccurred, player_, [this] {
            wanted_ = false;
            player_->stop();
            notifyStopped();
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
        // A URL, not a command string: blanks and any other character are fine.
        player_->setSource(QUrl::fromLocalFile(path));
        if (player_->error() != QMediaPlayer::NoError) return false;
        wanted_ = true;
        player_->play();
        return player_->error() == QMediaPlayer::NoError;
    }
    void Stop() override {
        wanted_ = false;
        player_->stop();
    }
    bool IsPlaying() const override {
        return wanted_ && player_->error() == QMediaPlayer::NoError;
    }

private:
    QMediaPlayer* player_;
    QAudioOutput* audio_;
    bool wanted_ = false;
};

}  // namespace

std::unique_ptr<MusicPlayer> CreateQtMusicPlayer(QObject* parent) {
    return std::make_unique<QtMusicPlayer>(parent);
}

extern "C" Q_DECL_EXPORT MusicPlayer* hexlore_music_player(QObject* parent) {
    return CreateQtMusicPlayer(parent).release();
}
