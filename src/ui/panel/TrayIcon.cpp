/*
 * Keeps a system-tray item whose image and first menu action follow the controller's status.
 * update runs again on every status change and every spinner-phase step. The first action starts
 * or stops recording, or cancels a transcription in progress. Settings and Quit only emit signals
 * for others to handle. A click or double-click emits activated with the item's geometry when the
 * tray gives a usable one. While transcribing, the image is drawn in code. The other states load
 * SVG files from the resources.
 */
#include "ui/panel/TrayIcon.h"

#include "core/controller/AppController.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

#include <cmath>
#include <numbers>

namespace velnora {
namespace {

QIcon imageAsset(const QString& name)
{
    // Resource path ":/icons/<name>.svg".
    return QIcon(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
}

} // namespace

TrayIcon::TrayIcon(AppController& controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_menu(std::make_unique<QMenu>())
    , m_item(std::make_unique<QSystemTrayIcon>())
{
    // The text stays empty until update() sets it from the status. With the controller as context,
    // the connection goes when the controller does.
    m_take = m_menu->addAction(QString(), &controller, [this] {
        if (m_controller.status() == AppController::Status::transcribing)
            m_controller.cancelTranscription();
        else
            m_controller.toggle();
    });
    m_menu->addAction(QStringLiteral("Settings…"), this, &TrayIcon::settingsRequested);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Quit Velnora"), this, &TrayIcon::quitRequested);

    m_item->setToolTip(QStringLiteral("Velnora"));
    m_item->setContextMenu(m_menu.get());
    connect(m_item.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other activation reasons, such as the context-menu request, do not open the panel.
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
            return;
        const QRect geometry = m_item->geometry();
        // An invalid or empty geometry becomes nullopt, so the panel is placed at the pointer
        // instead.
        Q_EMIT activated(geometry.isValid() && !geometry.isEmpty() ? std::optional(geometry) : std::nullopt);
    });
    connect(&controller, &AppController::statusChanged, this, &TrayIcon::update);
    connect(&controller, &AppController::spinnerPhaseChanged, this, &TrayIcon::update);
    // Run once before show(), so the item first appears with an image and the action with its
    // text.
    update();
    m_item->show();
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

QIcon TrayIcon::icon() const { return m_item->icon(); }

QIcon TrayIcon::waveform(double phase)
{
    QIcon icon;
    // One pixmap per common tray size, so QIcon can pick the one nearest the size asked for.
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        constexpr int bars = 5;
        const double step = size / double(bars);
        // Example at size 22: step 4.4, bar width about 2.46, so the first bar starts about 0.97
        // px in.
        const double width = step * 0.56;
        for (int i = 0; i < bars; ++i) {
            // A travelling wave: each bar a fifth of a turn behind its neighbour.
            const double swing = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * (phase - i / double(bars)));
            // Heights run from 28 % of the size (swing 0) to 90 % (swing 1). At phase 0 the first
            // bar has swing 0.5, so at size 22 it is about 12.98 px tall.
            const double height = size * (0.28 + 0.62 * swing);
            const QRectF bar(i * step + (step - width) / 2, (size - height) / 2, width, height);
            QPainterPath path;
            path.addRoundedRect(bar, width / 2, width / 2);
            // A dark rim keeps the light bars readable on light panels too.
            painter.setPen(QPen(QColor(16, 13, 20, 200), std::max(1.0, size / 22.0)));
            painter.setBrush(QColor::fromRgbF(0.98f, 0.969f, 1.0f));
            painter.drawPath(path);
        }
        // The painter must be done with the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void TrayIcon::update()
{
    switch (m_controller.status()) {
    case AppController::Status::idle:
        m_item->setIcon(imageAsset(QStringLiteral("MenuBarMark")));
        m_take->setText(QStringLiteral("Start Recording"));
        break;
    case AppController::Status::recording:
        m_item->setIcon(imageAsset(QStringLiteral("MenuBarMarkRecording")));
        m_take->setText(QStringLiteral("Stop Recording"));
        break;
    case AppController::Status::transcribing:
        m_item->setIcon(waveform(m_controller.spinnerPhase()));
        m_take->setText(QStringLiteral("Cancel Transcription"));
        break;
    }
}

} // namespace velnora
