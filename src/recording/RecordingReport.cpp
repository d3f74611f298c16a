#include "recording/RecordingReport.h"

#include "protocol/DevicePanel.h"
#include "protocol/Scales.h"
#include "protocol/Telemetry.h"
#include "recording/SignalCsv.h"

namespace {

QString thresholdText(const ScaleTables& tables, ThresholdKind kind, unsigned code) {
    return QStringLiteral("код %1, %2 %")
        .arg(code)
        .arg(panel::decimalText(tables.ThresholdPercent(kind, int(code)), 1));
}

} // namespace

DetectorDescription DescribeDetector(bool identified, const TelemetryTable& t,
                                     const ScaleTables& tables, const SupplyScale* supply) {
    DetectorDescription d;
    d.identified = identified;
    if (!identified) {
        d.model = QString::fromUtf8(panel::NoValue);
        return d;
    }
    d.model = panel::modelName(t.dev(), t.freq());
    auto add = [&d](const char* label, const QString& value) {
        d.fields.append({QString::fromUtf8(label), value});
    };
    add("Извещатель", d.model);
    add("Версия", panel::versionText(t.cs(), t.prog()));
    add("Тип выхода", panel::outputTypeText(t.dev(), t.out()));
    add("Литера", panel::letterText(t.letter()));
    add("Поз.обозн.", panel::positionText(t.symbol(), t.number()));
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
    if (on && !open)
        spans.append({t, t});
    if (open)
        spans.last().to = t;
    open = on;
}

} // namespace

ReportPlotData PlotDataOf(const QList<SignalRow>& rows, int buckets) {
    ReportPlotData d;
    if (rows.isEmpty())
        return d;
    const double first = rows.first().ms / MsPerSecond;
    d.endSeconds = rows.last().ms / MsPerSecond;
    buckets = std::max(buckets, 1);
    const double width = std::max(d.endSeconds - first, 1e-3) / buckets;

    int bucket = -1;
    int lowIndex = -1, highIndex = -1;
    auto closeBucket = [&] {
        if (lowIndex < 0)
            return;
        const int a = std::min(lowIndex, highIndex), b = std::max(lowIndex, highIndex);
        auto add = [&](int i) {
            d.t.append(rows[i].ms / MsPerSecond);
            d.signal.append(*rows[i].signalPercent);
        };
        add(a);
        if (b != a)
            add(b);
        lowIndex = highIndex = -1;
    };
    bool alarmOpen = false, faultOpen = false;
    for (int i = 0; i < rows.size(); ++i) {
        const SignalRow& r = rows[i];
        const double t = r.ms / MsPerSecond;
        const int b = std::min(int((t - first) / width), buckets - 1);
        if (b != bucket) {
            closeBucket();
            bucket = b;
        }
        if (r.signalPercent) {
            if (lowIndex < 0 || *r.signalPercent < *rows[lowIndex].signalPercent)
                lowIndex = i;
            if (highIndex < 0 || *r.signalPercent > *rows[highIndex].signalPercent)
                highIndex = i;
        }
        const bool changed = d.pp.isEmpty() || d.pp.last() != r.ppPercent ||
                             d.mp.last() != r.mpPercent || d.bp.last() != r.bpPercent;
        if (changed || i == rows.size() - 1) {
            d.thresholdT.append(t);
            d.pp.append(r.ppPercent);
            d.mp.append(r.mpPercent);
            d.bp.append(r.bpPercent);
        }
        followSpan(d.alarms, alarmOpen, r.alarm, t);
        followSpan(d.faults, faultOpen, r.fault, t);
    }
    closeBucket();
    return d;
}
