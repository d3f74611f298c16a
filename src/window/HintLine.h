#pragma once

#include <QObject>
#include <optional>

class DetectorSession;
class QLineEdit;

// The hint line `memoNote`: one entry of the hint list at a time, in its colour, set in a
// smaller size of the same face rather than cut off when it is wider than the line.
class HintLine final : public QObject {
    Q_OBJECT
public:
    HintLine(QLineEdit& memo, DetectorSession& session, QObject* parent = nullptr);

    // Entry `index` (hint:: constants) is shown.
    void show(int index);
    int index() const { return m_index; }
    QString text() const;

Q_SIGNALS:
    // Every entry set, also one shown already.
    void shown(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void suggest(std::optional<int> choice);
    void apply(int index);
    void fitFont();

    QLineEdit& m_memo;
    int m_index = -1;
};
