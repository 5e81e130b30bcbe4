#pragma once

#include <QString>

#include <stdexcept>

// A failure that ends the running operation. It carries the text shown to the user; the handler
// boundary catches it and shows it in the error box, and the program goes on.
class GrumbexError : public std::runtime_error
{
public:
    explicit GrumbexError(const QString &text);

    const QString &text() const { return m_text; }

    static GrumbexError cannotOpenFile(const QString &path);
    static GrumbexError cannotCreateFile(const QString &path);

private:
    QString m_text;
};
