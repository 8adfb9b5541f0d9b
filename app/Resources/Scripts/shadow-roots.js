// Tandrel's script in the page's own world, run as each document is made,
// before any script of the page: every shadow root the page attaches is made
// open underneath, so that the privacy mask (in its own script world, which
// sees only open roots) reaches the secret fields and frames in it. The page
// sees what it asked for: a root it asked closed is still not its host's
// `shadowRoot` and still says "closed".
(function () {
    'use strict';
    var apply = Reflect.apply;
    var describe = Object.getOwnPropertyDescriptor;
    var define = Object.defineProperty;
    var addTo = WeakSet.prototype.add;
    var isIn = WeakSet.prototype.has;
    var toText = String;
    var closedRoots = new WeakSet();
    var openedRealms = new WeakSet();

    // Opens the roots made in the realm of `realm` (a window), once.
    function openRootsIn(realm) {
        var elementProto, rootProto;
        try {
            elementProto = realm.Element.prototype;
            rootProto = realm.ShadowRoot.prototype;
        } catch (error) {
            return; // another origin's window: its own copy of this script opens its roots
        }
        if (apply(isIn, openedRealms, [elementProto]))
            return;
        apply(addTo, openedRealms, [elementProto]);
        var attach = elementProto.attachShadow;
        var rootOf = describe(elementProto, 'shadowRoot');
        var modeOf = describe(rootProto, 'mode');
        if (typeof attach !== 'function' || !rootOf || !rootOf.get || !modeOf || !modeOf.get)
            return;
        var shims = {
            attachShadow(init) {
                if (init === null || (typeof init !== 'object' && typeof init !== 'function'))
                    return apply(attach, this, [init]);
                // The members read once each, in the order the engine reads them.
                var delegatesFocus = init.delegatesFocus;
                var mode = init.mode;
                var slotAssignment = init.slotAssignment;
                var closed = mode !== undefined && toText(mode) === 'closed';
                var root = apply(attach, this, [{ delegatesFocus: delegatesFocus, mode: closed ? 'open' : mode,
                    slotAssignment: slotAssignment }]);
                if (closed)
                    apply(addTo, closedRoots, [root]);
                // A frame's load event stays inside its shadow root.
                watchFramesMadeIn(realm, root);
                return root;
            },
            get shadowRoot() {
                var root = apply(rootOf.get, this, []);
                return root && apply(isIn, closedRoots, [root]) ? null : root;
            },
            get mode() {
                return apply(isIn, closedRoots, [this]) ? 'closed' : apply(modeOf.get, this, []);
            }
        };
        define(elementProto, 'attachShadow',
            { value: shims.attachShadow, writable: true, enumerable: true, configurable: true });
        define(elementProto, 'shadowRoot',
            { get: describe(shims, 'shadowRoot').get, enumerable: rootOf.enumerable, configurable: true });
        define(rootProto, 'mode',
            { get: describe(shims, 'mode').get, enumerable: modeOf.enumerable, configurable: true });
        // A parser asked for shadow roots makes them itself, closed ones out
        // of reach: it is not asked; the page's templates stay templates.
        withoutDeclaredRoots(realm.DOMParser && realm.DOMParser.prototype, 'parseFromString', 2);
        withoutDeclaredRoots(elementProto, 'setInnerHTML', 1);
        withoutDeclaredRoots(rootProto, 'setInnerHTML', 1);
        parseWithoutRoots(realm);
        // A load event never reaches the window; the document sees it.
        watchFramesMadeIn(realm, realm.document);
    }

    // `name` of `proto` called with its options at `index` asking for none.
    function withoutDeclaredRoots(proto, name, index) {
        var made = proto && describe(proto, name);
        if (!made || typeof made.value !== 'function')
            return;
        var original = made.value;
        var shim = {
            parse() {
                var args = [];
                for (var i = 0; i < index && i < arguments.length; ++i)
                    define(args, i, { value: arguments[i], writable: true, enumerable: true, configurable: true });
                return apply(original, this, args);
            }
        }.parse;
        define(proto, name, { value: shim, writable: made.writable, enumerable: made.enumerable, configurable: true });
    }
    // Engines that parse shadow roots from any markup given to these read it
    // as innerHTML does, which makes none.
    function parseWithoutRoots(realm) {
        var innerHTML = describe(realm.Element.prototype, 'innerHTML');
        var rootInnerHTML = realm.ShadowRoot && describe(realm.ShadowRoot.prototype, 'innerHTML');
        [[realm.Element.prototype, innerHTML], [realm.ShadowRoot.prototype, rootInnerHTML]].forEach(function (pair) {
            var made = pair[0] && describe(pair[0], 'setHTMLUnsafe');
            if (!made || !pair[1] || !pair[1].set)
                return;
            define(pair[0], 'setHTMLUnsafe', { value: {
                setHTMLUnsafe(html) { apply(pair[1].set, this, [toText(html)]); }
            }.setHTMLUnsafe, writable: true, enumerable: made.enumerable, configurable: true });
        });
        var parse = realm.Document && describe(realm.Document, 'parseHTMLUnsafe');
        if (parse && typeof parse.value === 'function' && innerHTML && innerHTML.set) {
            define(realm.Document, 'parseHTMLUnsafe', { value: {
                parseHTMLUnsafe(html) {
                    var made = realm.document.implementation.createHTMLDocument('');
                    apply(innerHTML.set, made.documentElement, [toText(html)]);
                    return made;
                }
            }.parseHTMLUnsafe, writable: true, enumerable: parse.enumerable, configurable: true });
        }
    }
    // A frame's first, empty document is there, with its own realm, as soon
    // as the frame is put in a document: the page can reach it at once by
    // index (`frames[0]`, `window[0]`), before any copy of this script runs
    // in it. The engine tells of that document by a load event fired while
    // the frame is put in, so its realm is opened then, before the page's
    // next line. `target` is a window, document or shadow root of `realm`.
    function watchFramesMadeIn(realm, target) {
        try {
            apply(realm.EventTarget.prototype.addEventListener, target, ['load', function (event) {
                var frame = event.target;
                var reached = null;
                try {
                    reached = frame && frame.contentWindow;
                } catch (error) {
                }
                if (reached)
                    openRootsIn(reached);
            }, true]);
        } catch (error) {
        }
    }

    // A new frame's first, empty document gets no copy of this script before
    // its parent's next line runs: the parent opens its realm as it reaches it.
    function openRealmsReachedBy(proto, name, windowOf) {
        var reach = proto && describe(proto, name);
        if (!reach || !reach.get)
            return;
        var shim = {
            get reached() {
                var value = apply(reach.get, this, []);
                var realm = value && windowOf(value);
                if (realm)
                    openRootsIn(realm);
                return value;
            }
        };
        define(proto, name, { get: describe(shim, 'reached').get, enumerable: reach.enumerable, configurable: true });
    }
    function asWindow(value) { return value; }
    function documentWindow(value) {
        try {
            return value.defaultView;
        } catch (error) {
            return null;
        }
    }

    openRootsIn(window);
    [typeof HTMLIFrameElement === 'function' && HTMLIFrameElement.prototype,
        typeof HTMLFrameElement === 'function' && HTMLFrameElement.prototype,
        typeof HTMLObjectElement === 'function' && HTMLObjectElement.prototype].forEach(function (proto) {
        openRealmsReachedBy(proto, 'contentWindow', asWindow);
        openRealmsReachedBy(proto, 'contentDocument', documentWindow);
    });
    var open = window.open;
    if (typeof open === 'function') {
        window.open = {
            open() {
                var opened = apply(open, this, arguments);
                if (opened)
                    openRootsIn(opened);
                return opened;
            }
        }.open;
    }
})();
