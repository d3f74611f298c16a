#pragma once

#include <QString>

// Where the threshold and condition analysis puts the events it finds while recording: the
// label of each, in the order they happen.
class ConditionEvents {
public:
    virtual ~ConditionEvents() = default;
    virtual void RecordEvent(const QString& label) = 0;
};
