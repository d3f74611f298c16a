/*
 * Renders a widget into an image at capture time and returns a function that encodes that image to
 * PNG only when it is called. If there is no target widget, the function returned gives just an
 * error text.
 */
#include "recording/WidgetSnapshot.h"

#include <QBuffer>
#include <QImageWriter>

WidgetSnapshot::WidgetSnapshot(std::function<QWidget*()> target) : m_target(std::move(target)) {}

QImage WidgetSnapshot::CaptureImage(QWidget& widget) {
    const qreal ratio = widget.devicePixelRatioF();
    QImage image(widget.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // The image format has no alpha, so it is filled with the widget's background colour first.
    // Parts the widget does not paint then show that colour instead of undefined pixels.
    image.fill(widget.palette().color(widget.backgroundRole()));
    widget.render(&image, QPoint(), QRegion(),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

EncodedFile WidgetSnapshot::EncodePng(const QImage& image) {
    EncodedFile file;
    QBuffer buffer(&file.bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt's reason is English; the engineer reads a Russian one.
    if (!writer.write(image)) {
        file.error = writer.error() == QImageWriter::UnsupportedFormatError
                         ? QStringLiteral("нет модуля кодирования PNG")
                         : QStringLiteral("не удалось закодировать снимок в PNG");
        // On failure the bytes are cleared, so the result carries either data or an error text.
        file.bytes.clear();
    }
    return file;
}

FileEncoder WidgetSnapshot::Capture() {
    QWidget* widget = m_target ? m_target() : nullptr;
    if (!widget)
        return [] { return EncodedFile{{}, QStringLiteral("окно недоступно для снимка")}; };
    return [image = CaptureImage(*widget)] { return EncodePng(image); };
}
