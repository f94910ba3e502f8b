// Result of every device operation: a code, its text and where it came from.
#pragma once

#include <QMetaType>
#include <QString>

class NQMeasError {
public:
    enum Type {
        OwnError = 0,      // success, or a code this library or a program raises itself
        LibraryError = 1,  // a code of the crate API or a module API, with that library's text
    };

    NQMeasError() = default;
    NQMeasError(int code, const QString &text, int type = OwnError)
        : code(code), m_text(text), type(type) {}

    // {0, "Ок", 0}
    static NQMeasError success();
    // The library's own failures of an acquisition: {-5, "Неверная конфигурация сбора данных"},
    // and a frame that did not come in whole in time, under the code the program uses for it.
    static NQMeasError invalidAcquisitionConfig();
    static NQMeasError shortFrame(int code);

    // Same code and type as success(): a library code 0 (type 1) is not one,
    // which is why the builders turn a 0 into success().
    bool isSuccess() const { return code == 0 && type == OwnError; }
    QString text() const { return m_text; }

    int code = 0;

private:
    QString m_text;

public:
    int type = OwnError;
};

Q_DECLARE_METATYPE(NQMeasError)

// Registers the type under "NQMeasError" for queued signals; repeating it is harmless.
void registerNQMeasErrorMetaType();
