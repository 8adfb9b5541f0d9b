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
    // page itself marks private. Every frame of the document is blurred whole
    // until its own document has said that its mask is applied: a frame that
    // is still loading, of another origin, inserted or navigated late, or one
    // this script never runs in shows nothing sharp.
    var secretFieldSelector = "__TANDREL_SECRET_FIELD_SELECTOR__";
    // Set by Tandrel when it loads this script while a capture masks the
    // companion: every document made from then on masks itself at creation.
    var maskAtCreation = "__TANDREL_MASK_AT_CREATION__" === true;
    var frameSelector = 'iframe, frame, object, embed, fencedframe, portal';
    var xhtmlNamespace = 'http://www.w3.org/1999/xhtml';
    function randomWord() {
        var bytes = new Uint8Array(12);
        crypto.getRandomValues(bytes);
        return Array.prototype.map.call(bytes, function (b) { return ('0' + b.toString(16)).slice(-2); }).join('');
    }
    // Only this script knows the mark of a confirmed frame, and only frames
    // in `confirmedFrames` may carry it (a copied element copies the mark).
    var confirmedAttribute = 'data-tandrel-shown-' + randomWord();
    var documentId = randomWord();
    var confirmedFrames = new WeakMap();
    var confirmedSinceLoad = new WeakSet();
    var maskOn = false;
    var maskStyle = null;
    var maskSheet = null;
    function maskRules() {
        return secretFieldSelector + ', [data-private], [data-tandrel-private] '
            + '{ filter: blur(6px) !important; color: transparent !important; '
            + 'text-shadow: 0 0 8px rgba(0, 0, 0, 0.5) !important; }\n'
            // Ids that no element has weigh the rule above a page's own.
            + ':is(' + frameSelector + '):not([' + confirmedAttribute + ']):not(#tandrel-a):not(#tandrel-b) '
            + '{ filter: blur(16px) !important; }';
    }
    // Whether the mask is applied now; `confirm` says so to the parent frame
    // when it was not before.
    function attachMaskStyle(confirm) {
        var root = document.documentElement;
        if (!maskOn || !root)
            return false;
        var wasApplied = !!maskStyle && maskStyle.isConnected;
        if (!maskStyle) {
            // In the XHTML namespace so that it styles XML and SVG documents too.
            maskStyle = document.createElementNS(xhtmlNamespace, 'style');
            maskStyle.textContent = maskRules();
        }
        if (!maskStyle.isConnected)
            (document.head || root).appendChild(maskStyle);
        // A second hold that no change of the page's markup removes.
        try {
            if (!maskSheet) {
                maskSheet = new CSSStyleSheet();
                maskSheet.replaceSync(maskRules());
            }
            var sheets = document.adoptedStyleSheets;
            if (sheets.indexOf(maskSheet) < 0)
                document.adoptedStyleSheets = Array.prototype.concat.call([], Array.from(sheets), [maskSheet]);
        } catch (error) {
        }
        root.setAttribute('data-tandrel-masked', '1');
        if (confirm || !wasApplied)
            confirmToParent();
        return true;
    }
    function frameElements(root) {
        var found = [];
        if (!root || root.nodeType !== 1 && root.nodeType !== 9 && root.nodeType !== 11)
            return found;
        if (root.nodeType === 1 && root.matches(frameSelector))
            found.push(root);
        return found.concat(Array.from(root.querySelectorAll(frameSelector)));
    }
    function unconfirm(frame) {
        confirmedFrames.delete(frame);
        confirmedSinceLoad.delete(frame);
        if (frame.hasAttribute(confirmedAttribute))
            frame.removeAttribute(confirmedAttribute);
    }
    function unconfirmAll() {
        frameElements(document).forEach(unconfirm);
    }
    // The style put back when the page takes it away; a frame inserted,
    // moved or pointed elsewhere (a new document) blurred again; the mark on
    // an element that did not earn it taken off. Observer callbacks run
    // before the next paint.
    var observer = new MutationObserver(function (records) {
        if (!maskOn)
            return;
        attachMaskStyle(false);
        records.forEach(function (record) {
            if (record.type === 'childList') {
                Array.prototype.forEach.call(record.addedNodes, function (node) {
                    frameElements(node).forEach(unconfirm);
                });
            } else if (record.type === 'attributes' && record.target.nodeType === 1) {
                var target = record.target;
                if (record.attributeName === confirmedAttribute) {
                    if (target.hasAttribute(confirmedAttribute) && !confirmedFrames.has(target))
                        target.removeAttribute(confirmedAttribute);
                } else if (target.matches(frameSelector)) {
                    unconfirm(target);
                }
            }
        });
    });
    function observe() {
        observer.observe(document, { childList: true, subtree: true, attributes: true,
            attributeFilter: ['src', 'srcdoc', 'data', 'href', 'type', confirmedAttribute] });
    }
    function confirmToParent() {
        if (window === window.top || !maskOn)
            return;
        try {
            window.parent.postMessage({ tandrelMaskApplied: documentId }, '*');
        } catch (error) {
        }
    }
    function setPrivacyMask(on) {
        var root = document.documentElement;
        if (on) {
            if (!maskOn) {
                maskOn = true;
                unconfirmAll();
                observe();
            }
            attachMaskStyle(true);
        } else {
            maskOn = false;
            observer.disconnect();
            if (maskStyle && maskStyle.isConnected)
                maskStyle.remove();
            try {
                if (maskSheet)
                    document.adoptedStyleSheets = Array.from(document.adoptedStyleSheets).filter(function (s) {
                        return s !== maskSheet;
                    });
            } catch (error) {
            }
            if (root)
                root.removeAttribute('data-tandrel-masked');
        }
    }
    // The frame element whose document sent a message, if one is in this document.
    function frameOf(source) {
        var frames = frameElements(document);
        for (var i = 0; i < frames.length; ++i) {
            try {
                if (frames[i].contentWindow === source)
                    return frames[i];
            } catch (error) {
            }
        }
        return null;
    }
    // A frame whose document went: blurred again until its next one confirms.
    window.addEventListener('pagehide', function () {
        if (window !== window.top) {
            try {
                window.parent.postMessage({ tandrelMaskGone: documentId }, '*');
            } catch (error) {
            }
        }
    }, true);
    // A frame that finished loading a document that never confirmed (one
    // this script does not run in) stays blurred.
    document.addEventListener('load', function (event) {
        var target = event.target;
        if (!maskOn || !target || target.nodeType !== 1 || !target.matches(frameSelector))
            return;
        if (!confirmedSinceLoad.has(target))
            unconfirm(target);
        confirmedSinceLoad.delete(target);
    }, true);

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
            setPrivacyMask(!!on);
            if (!document.documentElement)
                document.addEventListener('DOMContentLoaded', function () { setPrivacyMask(maskOn); });
            maskFrames(!!on);
        },
        // Tells Tandrel ("maskShown" with the token) once this page and its
        // frames have drawn themselves with the mask, so that a screen
        // recording begins with no secret field in clear.
        confirmPrivacyMask: function (token) {
            whenMaskDrawn(function () { post('maskShown', { token: token }); });
        },
        whenMaskDrawn: function (done) { whenMaskDrawn(done); },
        // Every frame of this document, where it stands, whether its own
        // document has confirmed its mask and whether it is blurred whole.
        frameMasks: function () {
            return JSON.stringify(frameElements(document).map(function (frame) {
                var box = frame.getBoundingClientRect();
                var filter = getComputedStyle(frame).filter || '';
                return { tag: frame.localName, left: box.left, top: box.top, width: box.width,
                         height: box.height, confirmed: confirmedFrames.has(frame),
                         blurredWhole: filter.indexOf('blur') >= 0 };
            }));
        }
    };

    if (maskAtCreation)
        window.__tandrel_control.setPrivacyMask(true);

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
        var applied = event.data.tandrelMaskApplied;
        var gone = event.data.tandrelMaskGone;
        if (maskOn && (typeof applied === 'string' || typeof gone === 'string')) {
            var frame = frameOf(event.source);
            if (frame && typeof applied === 'string') {
                confirmedFrames.set(frame, applied);
                confirmedSinceLoad.add(frame);
                frame.setAttribute(confirmedAttribute, '');
            } else if (frame && confirmedFrames.get(frame) === gone) {
                unconfirm(frame);
            }
        }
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
