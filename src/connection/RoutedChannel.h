#pragma once

#include "connection/SerialChannel.h"

// The channel the poll cycle reads, routed to the port or, while a recording plays, to the
// recording. The poll cycle and its scheduler keep one reference for the program's life.
class RoutedChannel final : public SerialChannel {
public:
    explicit RoutedChannel(SerialChannel& source) : m_source(&source) {}
    void setSource(SerialChannel& source) { m_source = &source; }
    SerialChannel& source() const { return *m_source; }

    qint64 read(char* buffer, qint64 count) override { return m_source->read(buffer, count); }
    qint64 write(const char* buffer, qint64 count) override {
        return m_source->write(buffer, count);
    }
    qint64 bytesAvailable() const override { return m_source->bytesAvailable(); }
    qint64 bytesWaiting() const override { return m_source->bytesWaiting(); }

private:
    SerialChannel* m_source;
};
