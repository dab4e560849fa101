/*
 * Starts a sound file on a QSoundEffect that is parented to the application and removes itself. It
 * plays once loading reports Ready, and it is deleted when loading fails or playback stops.
 */
#include "platform/sound_player.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

#include "base/app_state.h"
#include "base/text.h"

namespace ortavis::platform {

void playSoundAsync(const std::string& path) {
    if (!QCoreApplication::instance()) return;
    QString file = QString::fromStdString(core::cp1252ToUtf8(path));
    file.replace('\\', '/');
    // A relative path is resolved by appPath from the original settings text, not from the
    // slash-converted copy.
    if (QFileInfo(file).isRelative())
        file = QString::fromStdString(core::cp1252ToUtf8(core::appPath(path)));
    // A missing file returns quietly, before any effect is created.
    if (!QFileInfo::exists(file)) return;
    auto* effect = new QSoundEffect(QCoreApplication::instance());
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying()) effect->deleteLater();
    });
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error)
            effect->deleteLater();
        else if (effect->status() == QSoundEffect::Ready)
            effect->play();
    });
    effect->setSource(QUrl::fromLocalFile(file));
}

} // namespace ortavis::platform
