#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

// Windows-1251, the encoding of the settings file, the diagnostic log and the recording
// summaries. Qt converts it through ICU; a Qt built without ICU (common on Windows) has no
// such codec, and the program's own table takes over, so no text is ever lost to an invalid
// converter.
class Cp1251Codec {
public:
    enum class Engine { Qt, OwnTable };

    // Qt's converter when this Qt has one, the own table otherwise.
    Cp1251Codec();
    // Tests choose the engine.
    explicit Cp1251Codec(Engine engine);

    Engine engine() const { return m_engine; }

    // Characters without a Windows-1251 byte become '?'.
    QByteArray encode(QStringView text);
    QString decode(QByteArrayView bytes);

private:
    Engine m_engine;
    QStringEncoder m_encoder;
    QStringDecoder m_decoder;
};

// One-off conversions.
QByteArray toCp1251(QStringView text);
QString fromCp1251(QByteArrayView bytes);
