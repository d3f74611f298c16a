// The receive path takes whatever the serial line delivers: any bytes, in any chunking, with
// any gaps between reads, with reactions that throw and with the diagnostic log on. Input
// layout: pairs of (chunk length, clock step) control bytes are drawn from the front, the rest
// is the byte stream. Checks, besides the sanitizers:
// - every intact frame of the stream reaches its reaction exactly once, in order, with its own
//   bytes (compared with a small reference decoder below);
// - the carry never holds more than an incomplete frame;
// - no command frame leaves before a detector is identified, and none made before a link reset
//   leaves after it.

#include "common/Clock.h"
#include "connection/MemoryChannel.h"
#include "connection/PollCycle.h"
#include "log/EventLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

struct Frame {
    unsigned code;
    std::uint8_t A;
    std::uint8_t B;
    bool operator==(const Frame&) const = default;
};

// The frame rule on its own: a candidate starts with 0x00 and (A + B) mod 256 = C, all zero is
// never a frame; a good frame is consumed whole, anything else one byte at a time.
std::vector<Frame> referenceFrames(const std::uint8_t* p, size_t n) {
    std::vector<Frame> frames;
    size_t i = 0;
    while (i + 4 <= n) {
        const bool good = p[i] == 0 && std::uint8_t(p[i + 1] + p[i + 2]) == p[i + 3] &&
                          (p[i + 1] | p[i + 2] | p[i + 3]) != 0;
        if (!good) {
            ++i;
            continue;
        }
        frames.push_back({unsigned(p[i + 1] >> 5), p[i + 2], p[i + 1]});
        i += 4;
    }
    return frames;
}

// Writes down every frame its reaction sees, throws from some of them, and asks for commands
// as the window would, so the send step runs too.
class CheckingView final : public LinkView {
public:
    PollCycle* cycle = nullptr;
    std::vector<Frame> seen;
    std::uint8_t throwMask = 0; // a frame whose (A ^ B) & mask is 0 makes its reaction throw
    int linkResets = 0;
    int requestEpoch = -1; // link resets counted when the last command was asked for

    void IdentifyDetector() override {
        cycle->commands().RequestAutomaticRegulation();
        requestEpoch = linkResets;
    }
    void ShowPosition() override { see(TelemetryCode::Position); }
    void ShowSignal(const LineMoment&) override { see(TelemetryCode::Signal); }
    void ReactToAverage(const LineMoment&) override {
        if (cycle->telemetry().state() == ModeAlignment) {
            cycle->commands().RequestNormalMode();
            requestEpoch = linkResets;
        }
        see(TelemetryCode::Average);
    }
    void ReactToSensitivity() override { see(TelemetryCode::Sensitivity); }
    void ReactToSection() override { see(TelemetryCode::Section); }
    void ReactToSpeed() override { see(TelemetryCode::Speed); }
    void ReactToIdentity() override { see(TelemetryCode::Identity); }
    void ReactToPower() override { see(TelemetryCode::Power); }
    void ShowLinkReset() override { ++linkResets; }
    bool IsRecording() const override { return true; }

private:
    void see(TelemetryCode code) {
        const auto& bytes = cycle->telemetry().last(unsigned(code));
        seen.push_back({unsigned(code), bytes.A, bytes.B});
        if (throwMask && ((bytes.A ^ bytes.B) & throwMask) == 0)
            throw std::runtime_error("reaction failed");
    }
};

QString logPath() {
    static const QString path = [] {
        const QString dir =
            QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        return dir + QStringLiteral("/fuzz_receive_%1.log").arg(QCoreApplication::applicationPid());
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    ManualClock clock(1'000'000);
    MemoryChannel channel;
    CheckingView view;
    view.throwMask = data[0];
    data += 1;
    size -= 1;
    // The log is switched on (its file exists) and emptied again for every input.
    QFile(logPath()).open(QIODevice::WriteOnly);
    EventLog log(clock, logPath());
    log.StartLog();
    PollCycle cycle(channel, clock, view, &log);
    view.cycle = &cycle;

    const size_t control = size / 8; // the first eighth steers chunking and time
    const std::uint8_t* stream = data + control;
    const std::vector<Frame> expected = referenceFrames(stream, size - control);
    size_t remaining = size - control;
    size_t c = 0;
    while (remaining > 0) {
        const size_t chunk =
            c < control ? std::min<size_t>(remaining, data[c] % 120 + 1) : remaining;
        const qint64 step = c + 1 < control ? qint64(data[c + 1]) * 40 : 1;
        c += 2;
        channel.push(QByteArray(reinterpret_cast<const char*>(stream), qsizetype(chunk)));
        stream += chunk;
        remaining -= chunk;
        clock.advance(step);
        while (channel.bytesAvailable() > 0) {
            const qsizetype writtenBefore = channel.written().size();
            cycle.Tick();
            if (cycle.carriedBytes() < 0 || cycle.carriedBytes() > PollCycle::MaxCarried)
                std::abort();
            if ((cycle.cycleKinds() & ~0xFCu) != 0)
                std::abort();
            if (channel.written().size() != writtenBefore &&
                (!cycle.sendingAllowed() || view.requestEpoch != view.linkResets))
                std::abort();
        }
    }
    // The stream always drains, and every intact frame was handled exactly once, in order.
    if (channel.bytesAvailable() != 0)
        std::abort();
    if (view.seen != expected)
        std::abort();
    return 0;
}
