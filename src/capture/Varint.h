#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Unsigned LEB128: seven bits a byte, the lowest first, the top bit set while more follow. The
// compact capture's times and counts are written so: a step of a few milliseconds is one byte.
namespace varint {

inline constexpr int MaxBytes = 10;
inline constexpr unsigned char MoreBit = 0x80;
inline constexpr unsigned char ValueBits = 0x7F;
inline constexpr int BitsPerByte = 7;

inline void Append(QByteArray& out, quint64 value) {
    while (value > ValueBits) {
        out.append(char((value & ValueBits) | MoreBit));
        value >>= BitsPerByte;
    }
    out.append(char(value));
}

enum class Status { Ok, Cut, Bad };

// Reads one number at `pos` and moves `pos` past it. Cut: the data ends inside the number;
// Bad: longer than MaxBytes.
inline Status Take(QByteArrayView data, qsizetype& pos, quint64& value) {
    value = 0;
    for (int i = 0; i < MaxBytes; ++i) {
        if (pos + i >= data.size())
            return Status::Cut;
        const auto byte = static_cast<unsigned char>(data[pos + i]);
        value |= quint64(byte & ValueBits) << (BitsPerByte * i);
        if (!(byte & MoreBit)) {
            pos += i + 1;
            return Status::Ok;
        }
    }
    return Status::Bad;
}

} // namespace varint
