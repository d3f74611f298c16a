/*
 * Computes the alignment page's bar chart. Update records each reading, raises the held maximum
 * and rescales the axis from it, then colours the bar by comparing the signal with the maximum.
 * Restart, ResetMaximum and MarkAlignmentLeft rewrite the held values between readings.
 */
#include "charts/AlignmentMath.h"

double NiceAxisMaximum(double value) {
    // The value is taken in tenths, truncated. For 3.2, n = 32, and dividing by 5 and 2 in turn
    // gives 6, 3, 0 while the step goes 0.5, 1, 5, so the result is 5. After seven rounds the step
    // stops at 1e6.
    long long n = static_cast<long long>(value * 10); // toward zero
    double step = 0.1;
    for (int i = 1; i <= 7 && n != 0; ++i) {
        n /= 5;
        step *= 5;
        if (n == 0)
            break;
        n /= 2;
        step *= 2;
    }
    return step;
}

bool TuneUpBarGreen(double signal, double maximum, std::optional<SignalCode> signalCode,
                    std::optional<SignalCode> maximumCode) {
    if (maximum == 0)
        return true;
    if (signalCode && maximumCode && signalCode->sameRange(*maximumCode))
        return 10ULL * signalCode->value >= 9ULL * maximumCode->value;
    return signal / maximum >= 0.9;
}

bool TuneUpReadings::Update(double signalMv, std::optional<SignalCode> code) {
    const bool newMaximum = signalMv >= m_maximum;
    if (newMaximum) {
        m_maximum = signalMv;
        m_maximumCode = code;
        m_axisMaximum = NiceAxisMaximum(m_maximum);
    }
    m_signal = signalMv;
    m_signalCode = code;
    m_green = TuneUpBarGreen(m_signal, m_maximum, m_signalCode, m_maximumCode);
    return newMaximum;
}

void TuneUpReadings::Restart() {
    m_maximum = 0;
    m_signal = 0;
    m_maximumCode.reset();
    m_signalCode.reset();
}

void TuneUpReadings::ResetMaximum() {
    m_maximum = m_signal;
    m_maximumCode = m_signalCode;
    m_green = true;
}

void TuneUpReadings::MarkAlignmentLeft() {
    m_signal = -1;
    m_maximum = -1;
    m_maximumCode.reset();
    m_signalCode.reset();
}
