#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// The interface's symbols by the names the views use ("gearshape", "mic.fill", …), drawn as
// glyphs of the icon font Velnora carries, so they take any colour and size crisply.
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    explicit Symbols(QObject* parent = nullptr) : QObject(parent) { }

    // Loads the icon font once; the family name, or empty when the font cannot be loaded.
    static QString fontFamily();
    // The glyph of a symbol; an unknown name gives an empty text, never a missing-glyph box.
    Q_INVOKABLE static QString glyph(const QString& name);
    static QStringList names();
};

} // namespace velnora
