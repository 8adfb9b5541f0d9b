#pragma once

#include <QString>

#include <exception>
#include <string>

// Base of every error this application raises. description() is the
// user-facing sentence screens show in alerts and banners.
class TandrelError : public std::exception
{
public:
    explicit TandrelError(QString description)
        : m_description(std::move(description)), m_utf8(m_description.toStdString())
    {
    }

    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_description;
    std::string m_utf8;
};

// An error of a named platform domain ("Tandrel.SessionStore", "Tandrel.Voice", ...)
// with the numeric code the callers match on.
class DomainError : public TandrelError
{
public:
    DomainError(QString domain, int code, QString description)
        : TandrelError(std::move(description)), m_domain(std::move(domain)), m_code(code)
    {
    }

    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }

private:
    QString m_domain;
    int m_code;
};

// A file-system failure passed on unchanged: the path and the system's reason.
class FileError : public TandrelError
{
public:
    FileError(QString path, QString reason)
        : TandrelError(QStringLiteral("%1: %2").arg(path, reason)), m_path(std::move(path))
    {
    }

    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// The shared encoder refused a value (a non-finite number, for one).
class JsonEncodingError : public TandrelError
{
public:
    using TandrelError::TandrelError;
};
