#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

namespace velnora::test {

class KWinSession;

// The user's clipboard in a KWin session: what they copied last (a caption and an image, from an
// application of the test's own), and what any application reads there (through wl-paste).
class UserClipboard {
public:
    static const QByteArray textType;
    static const QByteArray imageType;

    explicit UserClipboard(const KWinSession& session);
    ~UserClipboard();

    // The user copies `text` with an image; true once the clipboard holds them.
    bool copy(const QByteArray& text);
    const QByteArray& image() const { return m_image; }
    // The application the user copied from quits.
    void quitOwner();

    // What an application reads from the clipboard as `type`; null when it cannot.
    QByteArray read(const QByteArray& type) const;
    // The types the clipboard offers; empty when it holds nothing.
    QList<QByteArray> types() const;

private:
    QProcessEnvironment environment() const;

    const KWinSession& m_session;
    QTemporaryDir m_folder;
    QByteArray m_image;
    QProcess m_owner;
};

} // namespace velnora::test
