// Tandrel's page script for the in-app web companion. It runs in an isolated
// script world: the page's own scripts see neither this control object nor
// the channel to Tandrel.
(function () {
    'use strict';
    if (window.__tandrel_control)
        return;

    // Reports go to the "tandrel" object on the web channel. Only the top frame
    // has a channel transport; a sub-frame's reports are dropped.
    var queue = [];
    var bridge = null;
    var hasTransport = window === window.top && typeof qt !== 'undefined' && qt && qt.webChannelTransport;
    function post(kind, payload) {
        if (!hasTransport)
            return;
        var body = { kind: kind, payload: payload || {} };
        if (bridge)
            bridge.postMessage(body);
        else
            queue.push(body);
    }
    if (hasTransport) {
        new QWebChannel(qt.webChannelTransport, function (channel) {
            bridge = channel.objects.tandrel;
            queue.forEach(function (body) { bridge.postMessage(body); });
            queue = [];
        });
    }

    function clip(text, limit) {
        text = text == null ? '' : String(text);
        return text.length > limit ? text.slice(0, limit) : text;
    }

    function selectorOf(element) {
        var parts = [];
        for (var node = element; node && node.nodeType === 1 && parts.length < 6; node = node.parentElement) {
            var part = node.tagName.toLowerCase();
            if (node.id) {
                parts.unshift(part + '#' + CSS.escape(node.id));
                break;
            }
            if (node.classList.length)
                part += '.' + Array.prototype.slice.call(node.classList, 0, 2).map(CSS.escape).join('.');
            parts.unshift(part);
        }
        return parts.join(' > ');
    }

    function pinPayload(element) {
        var box = element.getBoundingClientRect();
        return {
            url: location.href,
            title: document.title,
            tagName: element.tagName.toLowerCase(),
            selector: selectorOf(element),
            role: element.getAttribute('role') || '',
            ariaName: element.getAttribute('aria-label') || '',
            visibleText: clip(element.innerText, 8000),
            outerHTML: clip(element.outerHTML, 40000),
            bounds: { left: box.left, top: box.top, width: box.width, height: box.height },
            viewport: { width: window.innerWidth, height: window.innerHeight,
                        devicePixelRatio: window.devicePixelRatio }
        };
    }

    // Pinning: the element under the pointer is outlined; a click pins it
    // instead of reaching the page. Only the user's own input counts: events
    // a page script makes or dispatches (element.click(), dispatchEvent) are
    // not trusted and neither outline nor pin.
    var pinning = false;
    var hovered = null;
    function outline(element) {
        if (hovered)
            hovered.style.removeProperty('outline');
        hovered = element;
        if (hovered)
            hovered.style.setProperty('outline', '2px solid #d93025', 'important');
    }
    document.addEventListener('mouseover', function (event) {
        if (pinning && event.isTrusted)
            outline(event.target);
    }, true);
    document.addEventListener('click', function (event) {
        if (!pinning || !event.isTrusted)
            return;
        event.preventDefault();
        event.stopPropagation();
        outline(null);
        post('pin', pinPayload(event.target));
    }, true);

    // The privacy mask blurs fields that hold secrets while a capture runs:
    // the fields Tandrel's redaction of pinned HTML names secret (Tandrel puts
    // that rule's selector here when it loads this script), and whatever the
    // page itself marks private.
    var secretFieldSelector = "__TANDREL_SECRET_FIELD_SELECTOR__";
    var maskStyle = null;
    function setPrivacyMask(on) {
        var root = document.documentElement;
        if (on) {
            if (!maskStyle) {
                maskStyle = document.createElement('style');
                maskStyle.textContent = secretFieldSelector + ', [data-private], [data-tandrel-private] '
                    + '{ filter: blur(6px) !important; color: transparent !important; '
                    + 'text-shadow: 0 0 8px rgba(0, 0, 0, 0.5) !important; }';
            }
            if (!maskStyle.isConnected && root)
                (document.head || root).appendChild(maskStyle);
            if (root)
                root.setAttribute('data-tandrel-masked', '1');
        } else {
            if (maskStyle && maskStyle.isConnected)
                maskStyle.remove();
            if (root)
                root.removeAttribute('data-tandrel-masked');
        }
    }

    // Failed loads of images, scripts and style sheets.
    window.addEventListener('error', function (event) {
        var target = event.target;
        if (!target || target === window || !target.tagName)
            return;
        post('error', {
            url: target.currentSrc || target.src || target.href || location.href,
            method: 'GET',
            resourceType: target.tagName.toLowerCase(),
            failureReason: 'failed to load',
            text: 'failed to load ' + target.tagName.toLowerCase()
        });
    }, true);

    // Navigations, also those a single-page application makes without a load.
    var lastURL = null;
    function reportNavigation() {
        if (location.href === lastURL)
            return;
        lastURL = location.href;
        post('navigation', { url: location.href, title: document.title });
    }
    document.addEventListener('DOMContentLoaded', reportNavigation);
    window.addEventListener('hashchange', reportNavigation);
    window.addEventListener('popstate', reportNavigation);
    setInterval(reportNavigation, 1000);

    window.__tandrel_control = {
        setPinningMode: function (on) {
            pinning = !!on;
            if (!pinning)
                outline(null);
        },
        setPrivacyMask: function (on) {
            if (document.documentElement)
                setPrivacyMask(!!on);
            else
                document.addEventListener('DOMContentLoaded', function () { setPrivacyMask(!!on); });
            maskFrames(!!on);
        },
        // Tells Tandrel ("maskShown" with the token) once this page and its
        // frames have drawn themselves with the mask, so that a screen
        // recording begins with no secret field in clear.
        confirmPrivacyMask: function (token) {
            whenMaskDrawn(function () { post('maskShown', { token: token }); });
        },
        whenMaskDrawn: function (done) { whenMaskDrawn(done); }
    };

    // Three animation frames after the style change the masked page has been
    // drawn. A hidden document draws nothing, so shows nothing either; a busy
    // one is waited for (Tandrel gives up after a while of its own).
    function afterDrawn(done) {
        if (document.hidden) {
            done();
            return;
        }
        var frames = 3;
        function step() {
            if (--frames === 0)
                done();
            else
                requestAnimationFrame(step);
        }
        requestAnimationFrame(step);
    }

    // This document and every frame in it, each drawn masked (a frame that
    // has not answered in a second is given up on: it holds up no recording).
    var drawnCallbacks = {};
    var drawnCount = 0;
    function whenMaskDrawn(done) {
        var framesPending = 0;
        var ownDrawn = false;
        var gaveUpOnFrames = false;
        var finished = false;
        function check() {
            if (!finished && ownDrawn && (framesPending === 0 || gaveUpOnFrames)) {
                finished = true;
                done();
            }
        }
        function frameDrawn() {
            framesPending -= 1;
            check();
        }
        for (var i = 0; i < window.frames.length; ++i) {
            var frame = window.frames[i];
            var told = false;
            try {
                if (frame.__tandrel_control && frame.__tandrel_control.whenMaskDrawn) {
                    framesPending += 1;
                    frame.__tandrel_control.whenMaskDrawn(frameDrawn);
                    told = true;
                }
            } catch (error) {
            }
            if (!told) {
                var id = 'd' + (++drawnCount);
                framesPending += 1;
                drawnCallbacks[id] = frameDrawn;
                frame.postMessage({ tandrelPrivacyMaskDrawn: id }, '*');
            }
        }
        afterDrawn(function () {
            ownDrawn = true;
            check();
        });
        setTimeout(function () {
            gaveUpOnFrames = true;
            check();
        }, 1000);
    }

    // Tandrel pushes the mask into the top frame only; frames already loaded
    // (a framed login form) take it from their parent. A frame of the same
    // origin is told directly; another origin's only by a message, which
    // can only switch the mask on, so no page can lift it.
    function maskFrames(on) {
        for (var i = 0; i < window.frames.length; ++i) {
            var frame = window.frames[i];
            var told = false;
            try {
                if (frame.__tandrel_control) {
                    frame.__tandrel_control.setPrivacyMask(on);
                    told = true;
                }
            } catch (error) {
            }
            if (!told && on)
                frame.postMessage({ tandrelPrivacyMask: true }, '*');
        }
    }
    window.addEventListener('message', function (event) {
        if (!event.data)
            return;
        if (event.source === window.parent && event.data.tandrelPrivacyMask === true)
            window.__tandrel_control.setPrivacyMask(true);
        // A parent waiting for this frame to draw its mask: asked only while
        // masking, so asking switches the mask on and never off.
        var asked = event.data.tandrelPrivacyMaskDrawn;
        if (event.source === window.parent && typeof asked === 'string') {
            window.__tandrel_control.setPrivacyMask(true);
            var parent = event.source;
            whenMaskDrawn(function () { parent.postMessage({ tandrelPrivacyMaskDrawnDone: asked }, '*'); });
        }
        var answered = event.data.tandrelPrivacyMaskDrawnDone;
        if (typeof answered === 'string' && drawnCallbacks[answered]) {
            var callback = drawnCallbacks[answered];
            delete drawnCallbacks[answered];
            var fromChild = false;
            for (var i = 0; i < window.frames.length; ++i)
                fromChild = fromChild || window.frames[i] === event.source;
            if (fromChild)
                callback();
            else
                drawnCallbacks[answered] = callback;
        }
    });
})();
