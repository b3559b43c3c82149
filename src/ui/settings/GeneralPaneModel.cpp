#include "ui/settings/GeneralPaneModel.h"

#include "core/audio/CueSound.h"
#include "core/audio/FeedbackSettings.h"
#include "desktop/LoginItem.h"

#include <QMetaEnum>
#include <QVariantMap>

namespace velnora {

GeneralPaneModel::GeneralPaneModel(LoginItem& loginItem, FeedbackSettings& feedback, SoundPlayer& player, QObject* parent)
    : QObject(parent)
    , m_loginItem(loginItem)
    , m_feedback(feedback)
    , m_player(player)
{
    connect(&loginItem, &LoginItem::stateChanged, this, &GeneralPaneModel::loginItemChanged);
}

QString GeneralPaneModel::loginItemState() const
{
    return QString::fromLatin1(QMetaEnum::fromType<LoginItem::State>().valueToKey(int(m_loginItem.state())));
}

QString GeneralPaneModel::loginItemNotice() const { return LoginItem::message(m_loginItem.state()).value_or(QString()); }

QString GeneralPaneModel::loginItemAction() const
{
    return LoginItem::actionTitle(m_loginItem.state()).value_or(QString());
}

QVariantList GeneralPaneModel::cueSounds()
{
    QVariantList list;
    for (CueSound sound : CueSounds::all) {
        list << QVariantMap{{QStringLiteral("value"), CueSounds::storedText(sound)},
                            {QStringLiteral("label"), CueSounds::label(sound)}};
    }
    return list;
}

void GeneralPaneModel::pickStartSound(const QString& stored)
{
    m_feedback.setStartSoundText(stored);
    play(m_feedback.startSound(), m_player);
}

void GeneralPaneModel::pickStopSound(const QString& stored)
{
    m_feedback.setStopSoundText(stored);
    play(m_feedback.stopSound(), m_player);
}

} // namespace velnora
