#pragma once

#include <QString>
#include <optional>

// What one message changes in the information panel, as texts. A field that is not set stays
// as the panel shows it; the session fills only what the message's code reports.
struct PanelValues {
    std::optional<QString> model;      // "Извещатель:"
    std::optional<QString> version;    // "Версия ПО:"
    std::optional<QString> outputType; // "Тип выхода:"
    std::optional<QString> letter;    // "Литера:" (the label is enabled with its first value)
    std::optional<QString> address;   // "Адрес:"
    std::optional<bool> addressShown; // models with an address show the row
    std::optional<QString> position;  // "Позиция:" (the row appears with its first value)
    std::optional<QString> length;    // "Длина уч.:"
    std::optional<QString> averageLevel;
    std::optional<QString> sensitivity;
    std::optional<QString> regulation;
    std::optional<QString> speed;
    std::optional<QString> supply;
    // The level and supply labels take the text colour again (the Speed message).
    bool plainLevelColours = false;
    // Every value "---" because the detector was forgotten: the rows keep their visibility.
    bool linkReset = false;
};
