#include "crossing/CrossingCsv.h"

namespace crossingcsv {

namespace {

constexpr int Decimals = 2;
constexpr double MsPerSecond = 1000.0;

QByteArray number(double value) {
    return QByteArray::number(value, 'f', Decimals);
}

// A text field, quoted when it holds what would split it.
QByteArray field(const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n')) {
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

} // namespace

QByteArray Text(const CrossingPlan& plan, const QList<CrossingStep>& steps,
                const QList<CrossingRecord>& records) {
    QByteArray out("\xEF\xBB\xBF");
    out += "№,Время,Точка,Расстояние (м),Примечание,Вид,Проход,Результат,Время до тревоги (с),"
           "Пик (%),Порог (%),Запас (%),Запас (дБ),Выше порога (с)\n";
    for (int i = 0; i < records.size(); ++i) {
        const CrossingRecord& r = records[i];
        const CrossingStep& step = steps.at(r.step);
        const PlanPoint& point = plan.points.at(step.point);
        QList<QByteArray> cells{
            QByteArray::number(i + 1),
            r.armedAt.toString(QStringLiteral("HH:mm:ss")).toUtf8(),
            QByteArray::number(step.point + 1),
            number(point.distanceM),
            field(point.note),
            field(kindText(step.kind)),
            QByteArray::number(step.pass) + '/' + QByteArray::number(step.passes),
            field(resultText(r.result, r.voidReason)),
            r.toAlarmMs ? number(double(*r.toAlarmMs) / MsPerSecond) : QByteArray(),
            number(r.peakPercent),
            number(r.thresholdPercent),
            number(r.margin.percent),
            number(r.margin.db),
            number(double(r.aboveMs) / MsPerSecond)};
        out += cells.join(',') + '\n';
    }
    return out;
}

} // namespace crossingcsv
