/*
 * Builds the data of a recording's report. DescribeDetector() turns the telemetry into labelled
 * text fields. report::DurationText() formats lengths. PlotDataBuilder reduces signal rows to a
 * bounded chart, keeping each time slice's lowest and highest value, the steps of the three
 * thresholds and the spans of alarm and fault. When the slice count reaches twice the bucket
 * count, neighbouring slices merge and the width doubles, so memory stays bounded however long the
 * recording runs. PlotDataOf() runs a builder over a finished list.
 */
#include "recording/RecordingReport.h"

#include "protocol/DevicePanel.h"
#include "protocol/Scales.h"
#include "protocol/Telemetry.h"
#include "recording/SignalCsv.h"

#include <algorithm>

namespace {

// Shows the raw code together with its percentage to one decimal place.
QString thresholdText(const ScaleTables& tables, ThresholdKind kind, unsigned code) {
    return QStringLiteral("код %1, %2 %")
        .arg(code)
        .arg(panel::decimalText(tables.ThresholdPercent(kind, int(code)), 1));
}

} // namespace

QString DetectorDescription::fingerprint() const {
    // An unidentified detector has an empty fingerprint.
    return identified ? fingerprint::Of(identity, settings) : QString();
}

DetectorDescription DescribeDetector(bool identified, const TelemetryTable& t,
                                     const ScaleTables& tables, const SupplyScale* supply) {
    DetectorDescription d;
    d.identified = identified;
    // When not identified, only the placeholder model is set and no fields are added.
    if (!identified) {
        d.model = QString::fromUtf8(panel::NoValue);
        return d;
    }
    d.identity = IdentityOf(t);
    d.settings = SettingsOf(t);
    d.model = panel::modelName(t.dev(), t.freq());
    auto add = [&d](const char* label, const QString& value) {
        d.fields.append({QString::fromUtf8(label), value});
    };
    add("Извещатель", d.model);
    add("Версия", panel::versionText(t.cs(), t.prog()));
    add("Тип выхода", panel::outputTypeText(t.dev(), t.out()));
    add("Литера", panel::letterText(t.letter()));
    // The designation comes in a message of its own, after the identifying cycle.
    add("Поз.обозн.", t.positionReported() ? panel::positionText(t.symbol(), t.number())
                                           : QStringLiteral("не сообщено"));
    if (panel::showsAddress(t.dev(), t.out()))
        add("Адрес", panel::addressText(t.adr()));
    add("Режим", modeText(t.state()));
    add("Дл.участка", panel::sectionLengthText(t.dist()));
    add("Метод регул", panel::regulationText(t.reg(), t.ctrl_pp_mp()));
    add("Чувствит.", panel::sensitivityText(t, tables));
    add("Порог ПП", thresholdText(tables, ThresholdKind::PP, t.senspp()));
    add("Порог МП", thresholdText(tables, ThresholdKind::MP, t.sensmp()));
    add("Порог БП", thresholdText(tables, ThresholdKind::BP, t.sensbp()));
    add("Скорость", panel::speedText(t.vel_min(), t.vel_max()));
    add("Ур.сигнала", panel::averageLevelText(t.ref(), t.aver(), t.amplif()));
    if (supply)
        add("Питание", panel::supplyText(*supply, t.pwr()));
    return d;
}

namespace report {

QString DurationText(qint64 ms) {
    // Negative lengths count as zero. For example, 3725000 ms is 3725 s, so h=1, m=2, s=5, which
    // gives "1 ч 02 мин 05 с". 75000 ms gives "1 мин 15 с".
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1 ч %2 мин %3 с")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    if (m > 0)
        return QStringLiteral("%1 мин %2 с").arg(m).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 с").arg(s);
}

} // namespace report

namespace {

constexpr double MsPerSecond = 1000.0;

// Opens a span while `on` holds and closes it at the first row where it does not.
void followSpan(QList<ReportPlotData::Span>& spans, bool& open, bool on, double t) {
    // A span opens at the first row where `on` holds. While open it is stretched to each row's
    // time, including the first row where `on` fails. Rows at 1, 2, 3 s with true, true, false
    // give the span {1, 3}.
    if (on && !open)
        spans.append({t, t});
    if (open)
        spans.last().to = t;
    open = on;
}

} // namespace

// At least one bucket, so halving is always reachable.
PlotDataBuilder::PlotDataBuilder(int buckets) : m_buckets(std::max(buckets, 1)) {}

void PlotDataBuilder::add(const SignalRow& r) {
    const double t = r.ms / MsPerSecond;
    if (r.signalPercent) {
        const double v = *r.signalPercent;
        // Rows whose time falls in the current slice's width share an index and update that slice.
        const auto index = qint64(t / m_width);
        if (m_slices.isEmpty() || m_slices.last().index != index) {
            // A new slice starts with this sample as both its low and its high, at the current row
            // number.
            m_slices.append({index, t, v, t, v, m_rows, m_rows});
            // With 1000 buckets, the 2000th slice triggers a merge back to about 1000.
            if (m_slices.size() >= 2 * m_buckets)
                halve();
        } else {
            Slice& s = m_slices.last();
            // The whole slice is rewritten, moving the low side and keeping the high side.
            if (v < s.low)
                s = {s.index, t, v, s.highT, s.high, m_rows, s.highRow};
            if (v > s.high)
                s = {s.index, s.lowT, s.low, t, v, s.lowRow, m_rows};
        }
    }
    // A threshold point is added only when one of the three changes; the first row always adds
    // one, and the empty check short-circuits before last() is used.
    const bool changed = m_data.pp.isEmpty() || m_data.pp.last() != r.ppPercent ||
                         m_data.mp.last() != r.mpPercent || m_data.bp.last() != r.bpPercent;
    if (changed) {
        m_data.thresholdT.append(t);
        m_data.pp.append(r.ppPercent);
        m_data.mp.append(r.mpPercent);
        m_data.bp.append(r.bpPercent);
    }
    followSpan(m_data.alarms, m_alarmOpen, r.alarm, t);
    followSpan(m_data.faults, m_faultOpen, r.fault, t);
    m_last = r;
    // m_rows also counts rows without a signal value, so row numbers follow the input order.
    ++m_rows;
}

// Twice as wide: each pair of neighbouring slices becomes one.
void PlotDataBuilder::halve() {
    m_width *= 2;
    QList<Slice> merged;
    merged.reserve(m_slices.size() / 2 + 1);
    for (const Slice& s : std::as_const(m_slices)) {
        // Halving the index pairs neighbours: slices 4 and 5 both become 2.
        const qint64 index = s.index / 2;
        if (merged.isEmpty() || merged.last().index != index) {
            merged.append(s);
            merged.last().index = index;
            continue;
        }
        Slice& m = merged.last();
        // With strict comparisons, a tie keeps the earlier slice's extreme.
        if (s.low < m.low) {
            m.lowT = s.lowT;
            m.low = s.low;
            m.lowRow = s.lowRow;
        }
        if (s.high > m.high) {
            m.highT = s.highT;
            m.high = s.high;
            m.highRow = s.highRow;
        }
    }
    m_slices = std::move(merged);
}

ReportPlotData PlotDataBuilder::result() const {
    ReportPlotData d = m_data;
    for (const Slice& s : m_slices) {
        // Low and high are emitted in row order, so the line runs forward in time; a slice whose
        // extremes are the same row gives one point.
        const bool lowFirst = s.lowRow <= s.highRow;
        d.t.append(lowFirst ? s.lowT : s.highT);
        d.signal.append(lowFirst ? s.low : s.high);
        if (s.lowRow != s.highRow) {
            d.t.append(lowFirst ? s.highT : s.lowT);
            d.signal.append(lowFirst ? s.high : s.low);
        }
    }
    // m_last exists only after at least one add(), and the first add() always appends a threshold
    // point, so thresholdT.last() is valid here.
    if (m_last) {
        // The thresholds' steps reach the last row.
        const double t = m_last->ms / MsPerSecond;
        // The closing step is skipped when the last change already happened at the last row.
        if (d.thresholdT.last() != t) {
            d.thresholdT.append(t);
            d.pp.append(m_last->ppPercent);
            d.mp.append(m_last->mpPercent);
            d.bp.append(m_last->bpPercent);
        }
        d.endSeconds = t;
    }
    return d;
}

ReportPlotData PlotDataOf(const QList<SignalRow>& rows, int buckets) {
    PlotDataBuilder builder(buckets);
    for (const SignalRow& row : rows)
        builder.add(row);
    return builder.result();
}
