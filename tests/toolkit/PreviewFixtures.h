#pragma once

// Small files for the viewer and preview tests, made by the test itself: pictures, PDF
// documents (with pages, without pages, corrupt), sparse files, a sound and a video.

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QWheelEvent>
#include <QWidget>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace preview_fixtures {

inline QString Q(const std::string& path)
{
    return QString::fromStdString(path);
}

inline void WriteBytes(const std::string& path, const QByteArray& bytes)
{
    QFile file(Q(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    file.write(bytes);
}

// A picture of the given size: a colour with a darker diagonal, so scaled copies differ from
// a flat fill. format: "PNG", "JPEG", ...
inline void WritePicture(const std::string& path, int width, int height, const char* format,
    QColor colour = QColor(70, 130, 180))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(QPen(colour.darker(), 3));
    painter.drawLine(0, 0, width - 1, height - 1);
    painter.end();
    image.save(Q(path), format);
}

// A PDF of the given number of A4 pages, each with its number written on it.
inline void WritePdf(const std::string& path, int pages)
{
    QPdfWriter writer(Q(path));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(36);
    painter.setFont(font);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) {
            writer.newPage();
        }
        painter.drawText(QRect(0, 0, 500, 700), Qt::AlignCenter,
            QStringLiteral("Page %1").arg(page + 1));
    }
    painter.end();
}

// A well-formed PDF whose page tree is empty.
inline void WriteZeroPagePdf(const std::string& path)
{
    QByteArray pdf = "%PDF-1.4\n";
    const qsizetype catalog = pdf.size();
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const qsizetype pages = pdf.size();
    pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 3\n0000000000 65535 f \n";
    pdf += QByteArray::number(catalog).rightJustified(10, '0') + " 00000 n \n";
    pdf += QByteArray::number(pages).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref)
        + "\n%%EOF\n";
    WriteBytes(path, pdf);
}

// Keeps the first `size` bytes of a file.
inline void TruncateFile(const std::string& path, std::int64_t size)
{
    QFile file(Q(path));
    file.resize(size);
}

// A file that starts with `head` and is extended to `size` bytes with a hole (zeros that take
// no disk space).
inline void WriteSparse(const std::string& path, const QByteArray& head, std::int64_t size)
{
    WriteBytes(path, head);
    QFile file(Q(path));
    file.resize(size);
}

// Bytes that look random (a fixed seed), with NULs and control characters as binary data has.
inline QByteArray RandomBytes(int count, std::uint32_t seed = 12345)
{
    QByteArray bytes(count, '\0');
    std::uint32_t state = seed;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

namespace riff {

inline void PutU16(QByteArray& bytes, std::uint16_t value)
{
    char le[2];
    qToLittleEndian(value, le);
    bytes.append(le, 2);
}

inline void PutU32(QByteArray& bytes, std::uint32_t value)
{
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

// A RIFF chunk: its four-letter id, its size and its data, padded to an even size.
inline QByteArray Chunk(const char* id, const QByteArray& data)
{
    QByteArray chunk(id, 4);
    PutU32(chunk, std::uint32_t(data.size()));
    chunk += data;
    if (data.size() % 2 != 0) {
        chunk.append('\0');
    }
    return chunk;
}

inline QByteArray List(const char* type, const QByteArray& data)
{
    return Chunk("LIST", QByteArray(type, 4) + data);
}

} // namespace riff

// A WAV sound: a 440 Hz tone of the given length, 16-bit mono at 8 kHz.
inline void WriteTone(const std::string& path, int milliseconds)
{
    using namespace riff;
    const int rate = 8000;
    const int samples = rate * milliseconds / 1000;
    QByteArray format;
    PutU16(format, 1); // PCM
    PutU16(format, 1); // mono
    PutU32(format, rate);
    PutU32(format, rate * 2);
    PutU16(format, 2);
    PutU16(format, 16);
    QByteArray data;
    for (int i = 0; i < samples; ++i) {
        PutU16(data, std::uint16_t(std::int16_t(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
    }
    WriteBytes(
        path, Chunk("RIFF", QByteArray("WAVE") + Chunk("fmt ", format) + Chunk("data", data)));
}

// A video: a Motion-JPEG AVI whose frames are filled with the colours given, in turn.
inline void WriteClip(const std::string& path, const std::vector<QColor>& frameColours,
    int width = 160, int height = 120, int fps = 10)
{
    using namespace riff;
    std::vector<QByteArray> frames;
    std::uint32_t largest = 0;
    for (const QColor& colour : frameColours) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        largest = std::max(largest, std::uint32_t(jpeg.size()));
        frames.push_back(jpeg);
    }
    const auto count = std::uint32_t(frames.size());
    // avih: frame time, data rate, padding, flags (an index follows), frames, initial frames,
    // streams, buffer size, width, height, four reserved words.
    QByteArray movieHeader;
    for (std::uint32_t value : {std::uint32_t(1000000 / fps), largest * fps, 0u, 0x10u, count, 0u,
             1u, largest, std::uint32_t(width), std::uint32_t(height), 0u, 0u, 0u, 0u}) {
        PutU32(movieHeader, value);
    }
    // strh: a video stream of Motion JPEG; flags, priority and language, initial frames, scale,
    // rate, start, length, buffer size, quality (default), sample size, the frame's rectangle.
    QByteArray stream("vidsMJPG");
    for (std::uint32_t value :
        {0u, 0u, 0u, 1u, std::uint32_t(fps), 0u, count, largest, 0xFFFFFFFFu, 0u}) {
        PutU32(stream, value);
    }
    for (int value : {0, 0, width, height}) {
        PutU16(stream, std::uint16_t(value));
    }
    QByteArray picture; // strf: the frames' bitmap header
    PutU32(picture, 40);
    PutU32(picture, std::uint32_t(width));
    PutU32(picture, std::uint32_t(height));
    PutU16(picture, 1);
    PutU16(picture, 24);
    picture += QByteArray("MJPG");
    for (std::uint32_t value : {std::uint32_t(width * height * 3), 0u, 0u, 0u, 0u}) {
        PutU32(picture, value);
    }
    QByteArray movie;
    QByteArray index;
    std::uint32_t offset = 4;
    for (const QByteArray& jpeg : frames) {
        const QByteArray chunk = Chunk("00dc", jpeg);
        index += QByteArray("00dc");
        PutU32(index, 0x10); // a key frame
        PutU32(index, offset);
        PutU32(index, std::uint32_t(jpeg.size()));
        offset += std::uint32_t(chunk.size());
        movie += chunk;
    }
    const QByteArray headers = List("hdrl", Chunk("avih", movieHeader)
        + List("strl", Chunk("strh", stream) + Chunk("strf", picture)));
    WriteBytes(path, Chunk("RIFF", QByteArray("AVI ") + headers + List("movi", movie)
        + Chunk("idx1", index)));
}

// How far apart two colours are (the sum of the channels' differences), for a colour read back
// from a JPEG frame or the screen.
inline int ColourDistance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
        + std::abs(a.blue() - b.blue());
}

// Turns the wheel by whole notches (positive: away from the user) over a point of a widget,
// its centre by default.
inline void Wheel(QWidget* widget, int notches, QPointF at = QPointF(-1, -1))
{
    if (at.x() < 0) {
        at = QPointF(widget->width() / 2.0, widget->height() / 2.0);
    }
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace preview_fixtures
