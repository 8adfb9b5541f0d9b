#pragma once

#include "UI/Companion/BrowserCompanionStatusLook.h"
#include "UI/Companion/BrowserCompanionStatusPopover.h"

#include <QPointer>
#include <QToolButton>

class BrowserCompanionService;

// The main window's toolbar control for the browser companion: its title,
// symbol, colour and help text follow the service's state; a click opens the
// status popover below it. It only reads the service.
class BrowserCompanionStatusButton : public QToolButton
{
    Q_OBJECT

public:
    explicit BrowserCompanionStatusButton(BrowserCompanionService &service, QWidget *parent = nullptr);

    const BrowserCompanionStatusLook &look() const { return m_look; }
    // The open popover, if any.
    BrowserCompanionStatusPopover *popover() const { return m_popover; }
    void showPopover();

private:
    void refresh();

    BrowserCompanionService &m_service;
    BrowserCompanionStatusLook m_look;
    QPointer<BrowserCompanionStatusPopover> m_popover;
};
