#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace tandrel::test {

// A small HTTP/1.0 server on 127.0.0.1 for tests; a page named "localhost"
// is of another origin. Each path answers its body after its own delay; a
// page may announce more bytes than it sends and then close, which is what a
// cut download looks like.
class PageServer : public QObject
{
public:
    struct Page
    {
        QByteArray type;
        QByteArray body;
        int delayMs = 0;
        qint64 announcedLength = -1; // -1: the body's size
        bool storable = false; // may be kept in the browser's cache
        QByteArray headers {}; // more header lines, each ending in "\r\n"
        QByteArray status = "200 OK"; // "302 Found" with a Location header: a redirect
    };

    PageServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool isListening() const { return m_server.isListening(); }
    QString url(const QString &host, const QString &path) const
    {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(m_server.serverPort()).arg(path);
    }
    QUrl url(const QString &path) const { return QUrl(url(QStringLiteral("127.0.0.1"), path)); }
    void add(const QString &path, Page page) { m_pages.insert(path, std::move(page)); }
    int served(const QString &path) const { return m_served.value(path); }
    // Asked for, answered or not yet.
    int requested(const QString &path) const { return m_requested.value(path); }

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> request = buffer.left(buffer.indexOf("\r\n")).split(' ');
        m_buffers.remove(socket);
        const QString path = request.size() > 1 ? QString::fromLatin1(request[1]) : QString();
        if (!m_pages.contains(path)) {
            socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        m_requested[path] += 1;
        const Page page = m_pages.value(path);
        QPointer<QTcpSocket> guarded(socket);
        // clock: a page that is slow to answer, as asked
        QTimer::singleShot(page.delayMs, this, [this, guarded, page, path] {
            if (!guarded)
                return;
            m_served[path] += 1;
            const qint64 length = page.announcedLength >= 0 ? page.announcedLength : page.body.size();
            guarded->write("HTTP/1.0 " + page.status + "\r\nContent-Type: " + page.type + "\r\nCache-Control: "
                + (page.storable ? "max-age=600" : "no-store") + "\r\nConnection: close\r\nContent-Length: "
                + QByteArray::number(length) + "\r\n" + page.headers + "\r\n" + page.body);
            guarded->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QString, Page> m_pages;
    QHash<QString, int> m_served;
    QHash<QString, int> m_requested;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace tandrel::test
