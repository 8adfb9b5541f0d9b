// Tandrel's script in the page's own world, run as each document is made,
// before any script of the page: every shadow root the page attaches is made
// open underneath, so that the privacy mask (in its own script world, which
// sees only open roots) reaches the secret fields and frames in it. The page
// sees what it asked for: a root it asked closed is still not its host's
// `shadowRoot` and still says "closed". The same script runs first in every
// dedicated worker a page starts (`workerNonce` then names its reports, and
// `workerBase` is the address the page asked for).
(function tandrelPageWorld(workerNonce, workerBase, realmKey) {
    'use strict';
    var inWorker = typeof workerNonce === 'string';
    var apply = Reflect.apply;
    var describe = Object.getOwnPropertyDescriptor;
    var define = Object.defineProperty;
    var addTo = WeakSet.prototype.add;
    var isIn = WeakSet.prototype.has;
    var toText = String;
    var join = Array.prototype.join;
    var ProxyOf = Proxy;
    var MapOf = Map;
    var reflectGet = Reflect.get;
    var reflectSet = Reflect.set;
    var construct = Reflect.construct;
    var weakMapGet = WeakMap.prototype.get;
    var weakMapSet = WeakMap.prototype.set;
    var mapGet = Map.prototype.get;
    var mapSet = Map.prototype.set;
    var ownSource = apply(Function.prototype.toString, tandrelPageWorld, []);
    var quoted = JSON.stringify;
    var encode = encodeURIComponent;
    var URLOf = URL;
    var BlobOf = Blob;
    var objectUrlOf = URL.createObjectURL;
    var addListener = EventTarget.prototype.addEventListener;
    var stopImmediately = Event.prototype.stopImmediatePropagation;
    var dataOfMessage = describe(MessageEvent.prototype, 'data').get;
    var hasAttribute = inWorker ? null : Element.prototype.hasAttribute;
    var setAttribute = inWorker ? null : Element.prototype.setAttribute;
    var getAttribute = inWorker ? null : Element.prototype.getAttribute;
    var rootOfDocument = inWorker ? null : describe(Document.prototype, 'documentElement');

    // The object on `object`'s chain that holds `name` itself (a global
    // object's methods stand on it or on its prototypes, by engine).
    var protoOfObject = Object.getPrototypeOf;
    function holderOf(object, name) {
        for (var at = object; at; at = protoOfObject(at)) {
            if (describe(at, name))
                return at;
        }
        return null;
    }
    // Puts a function of the same name in place of `owner`'s method `name`:
    // it calls `before(self, args)`, then the method, and returns
    // `after(self, args, result)` (or the result).
    function hookMethod(owner, name, before, after) {
        var made = owner && describe(owner, name);
        if (!made || typeof made.value !== 'function')
            return;
        var original = made.value;
        var shim = {
            [name]() {
                if (before)
                    before(this, arguments);
                var result = apply(original, this, arguments);
                return after ? after(this, arguments, result) : result;
            }
        }[name];
        define(owner, name, { value: shim, writable: made.writable, enumerable: made.enumerable,
            configurable: true });
    }
    var closedRoots = new WeakSet();
    var openedRealms = new WeakSet();

    // A realm is trusted only when it was opened before any script of the
    // page could have taken its own attachShadow: by this script as its
    // document is made, or by its parent the moment the frame was put in.
    // One opened later (found by index, on a later load, by the next
    // animation frame) may already have made roots no one knows of. The
    // first opener (of every copy of this script) decides, for good; the
    // mask (in its own world) asks each realm it can reach and holds its
    // document whole while one does not answer "early". The questions are
    // events whose names hold a key only Tandrel's scripts know: no page
    // script can listen for them, so none can answer or cancel them, and
    // the answer lives in this closure, not on the realm.
    var realmKeyMade = typeof realmKey === 'string' && /^[0-9a-f]{64}$/.test(realmKey);
    var knownWord = 'tandrel-realm-known-' + realmKey;
    var earlyWord = 'tandrel-realm-early-' + realmKey;
    var preventDefaultOf = Event.prototype.preventDefault;
    var dispatchOf = EventTarget.prototype.dispatchEvent;
    var EventMade = Event;
    var ObserverOf = typeof MutationObserver === 'function' ? MutationObserver : null;
    var observe = ObserverOf && ObserverOf.prototype.observe;
    function answeredBy(realm, word) {
        return !apply(dispatchOf, realm, [new EventMade(word, { cancelable: true })]);
    }
    function noteOpened(realm, early) {
        if (!realmKeyMade)
            return;
        try {
            if (answeredBy(realm, knownWord))
                return;
            apply(addListener, realm, [knownWord, function (event) {
                apply(preventDefaultOf, event, []);
            }, true]);
            if (early) {
                apply(addListener, realm, [earlyWord, function (event) {
                    apply(preventDefaultOf, event, []);
                }, true]);
            }
        } catch (error) {
        }
    }

    // Opens the roots made in the realm of `realm` (a window), once.
    // `early`: no script of the page can have reached the realm before.
    function openRootsIn(realm, early) {
        var elementProto, rootProto;
        try {
            elementProto = realm.Element.prototype;
            rootProto = realm.ShadowRoot.prototype;
        } catch (error) {
            return; // another origin's window: its own copy of this script opens its roots
        }
        noteOpened(realm, early);
        if (apply(isIn, openedRealms, [elementProto]))
            return;
        apply(addTo, openedRealms, [elementProto]);
        var attach = elementProto.attachShadow;
        var nodeOwner = describe(realm.Node.prototype, 'ownerDocument');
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
                // A root comes with no change the mask hears of: told to
                // the host's document and this realm's.
                mark(realm.document, '1');
                try {
                    var hostDocument = apply(nodeOwner.get, this, []);
                    if (hostDocument !== realm.document)
                        mark(hostDocument, '1');
                } catch (error) {
                }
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
        watchStyleChanges(realm);
        watchPixelReads(realm);
        watchWorkers(realm, function () { return realm.document.baseURI; });
        // A load event never reaches the window; the document sees it.
        watchFramesMadeIn(realm, realm.document);
        openFramesWrittenIn(realm);
        // Every realm's own getters and window.open reach frames too: a page
        // may borrow them from any frame it holds.
        openRealmsReachedFrom(realm);
    }

    // A frame the parser puts in during document.write is told of by no
    // event before the page's next line, which may take its realm's
    // attachShadow: every frame of the written document's window is opened
    // before the write returns.
    function openFramesWrittenIn(realm) {
        var documentProto = realm.Document && realm.Document.prototype;
        var viewOf = documentProto && describe(documentProto, 'defaultView');
        if (!viewOf || !viewOf.get)
            return;
        ['write', 'writeln'].forEach(function (name) {
            var native = describe(documentProto, name);
            if (!native || typeof native.value !== 'function')
                return;
            var shims = {
                [name]() {
                    var view = null;
                    try {
                        view = apply(viewOf.get, this, []);
                    } catch (error) {
                    }
                    var before = view ? framesIn(view) : [];
                    try {
                        return apply(native.value, this, arguments);
                    } finally {
                        if (view) {
                            openFramesOf(view, function (child) {
                                return apply(indexOf, before, [child]) < 0;
                            });
                        }
                    }
                }
            };
            define(documentProto, name, { value: shims[name], writable: native.writable,
                enumerable: native.enumerable, configurable: native.configurable });
        });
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
    // A style sheet changed through its object model changes what the page
    // draws with no change of its markup, so no observer of the privacy mask
    // (in its own script world) hears of it, and a change made after the
    // mask's pass in an animation frame would be drawn unread. While the
    // document is masked, each change marks its root; the mask blurs a
    // marked document whole and reads the change before the drawing. A
    // sheet made by script and given a rule that may paint an image (or
    // style a pseudo-element) is marked "constructed": it can be adopted
    // later in ways no one hears of (an adopted array changed in place),
    // so the mask blurs the document whole from then on.
    var restyledAttribute = 'data-tandrel-restyled';
    function mark(documentNode, how) {
        try {
            var root = documentNode && apply(rootOfDocument.get, documentNode, []);
            if (root && apply(hasAttribute, root, ['data-tandrel-masked']))
                apply(setAttribute, root, [restyledAttribute, how]);
        } catch (error) {
        }
    }
    var mayPaint = /::|:(before|after|first-line|first-letter)\b|url\s*\(|image|element\s*\(|paint\s*\(|var\s*\(|\\/i;
    // Text given to a sheet's object model that may draw discs: the engine
    // keeps none of the rules it drops, and no sheet's text shows it again.
    // The document is told, masked or not, and counts as unsure from then on.
    var mayDrawDiscs = /text-security|\b(disc|circle|square)\b|(^|[;{\s])(content|font(-family)?)\s*:|\\/i;
    function tellUnreadDiscs(documentNode) {
        try {
            var root = documentNode && apply(rootOfDocument.get, documentNode, []);
            if (root)
                apply(setAttribute, root, ['data-tandrel-unread-discs', '1']);
        } catch (error) {
        }
    }
    function watchStyleChanges(realm) {
        var node = realm.Node && realm.Node.prototype;
        var sheetProto = realm.CSSStyleSheet && realm.CSSStyleSheet.prototype;
        var ownerDocument = node && describe(node, 'ownerDocument');
        var ownerNodeOf = realm.StyleSheet && describe(realm.StyleSheet.prototype, 'ownerNode');
        var ownerRuleOf = sheetProto && describe(sheetProto, 'ownerRule');
        var sheetOfRule = realm.CSSRule && describe(realm.CSSRule.prototype, 'parentStyleSheet');
        var parentRuleOf = realm.CSSStyleDeclaration
            && describe(realm.CSSStyleDeclaration.prototype, 'parentRule');
        var realmDocument = realm.document;
        // The document a sheet is in (a sheet made by script: this realm's).
        function documentOfSheet(sheet) {
            try {
                var owner = ownerNodeOf && ownerNodeOf.get ? apply(ownerNodeOf.get, sheet, []) : null;
                if (owner)
                    return apply(ownerDocument.get, owner, []);
                var rule = ownerRuleOf && ownerRuleOf.get ? apply(ownerRuleOf.get, sheet, []) : null;
                if (rule && sheetOfRule && sheetOfRule.get)
                    return documentOfSheet(apply(sheetOfRule.get, rule, []));
            } catch (error) {
            }
            return realmDocument;
        }
        function madeByScript(sheet) {
            try {
                return !(ownerNodeOf && apply(ownerNodeOf.get, sheet, []))
                    && !(ownerRuleOf && apply(ownerRuleOf.get, sheet, []));
            } catch (error) {
                return true;
            }
        }
        function textOf(values) {
            try {
                return apply(join, values, [' ']);
            } catch (error) {
                return 'url(';
            }
        }
        // A text given as an object is read here once and the engine is given
        // what was read: the object may answer otherwise when read again.
        function readOnce(value) {
            return value !== null && (typeof value === 'object' || typeof value === 'function') ? toText(value) : value;
        }
        function readArgumentsOnce(args, count) {
            for (var i = 0; i < count && i < args.length; ++i)
                args[i] = readOnce(args[i]);
        }
        function changed(sheet, text) {
            var written;
            try {
                written = toText(text);
            } catch (error) {
                written = 'url(';
            }
            if (mayDrawDiscs.test(written)) {
                tellUnreadDiscs(documentOfSheet(sheet));
                tellUnreadDiscs(realmDocument);
            }
            var how = madeByScript(sheet) && mayPaint.test(written) ? 'constructed' : '1';
            mark(documentOfSheet(sheet), how);
            if (how === 'constructed')
                mark(realmDocument, how);
        }
        function sheetOfRuleOrNull(rule) {
            try {
                return sheetOfRule && sheetOfRule.get ? apply(sheetOfRule.get, rule, []) : null;
            } catch (error) {
                return null;
            }
        }
        // `texts`: how many leading arguments are text.
        function wrapMethod(proto, name, sheetOf, texts) {
            hookMethod(proto, name, function (self, args) {
                readArgumentsOnce(args, texts || 0);
            }, function (self, args, result) {
                changed(sheetOf(self), args.length ? args[0] : '');
                return result;
            });
        }
        function wrapSetter(proto, name, sheetOf, only, text) {
            var made = proto && describe(proto, name);
            if (!made || !made.set)
                return;
            var set = made.set;
            var shim = describe({
                set [name](value) {
                    if (text)
                        value = readOnce(value);
                    apply(set, this, [value]);
                    if (!only || only(this))
                        changed(sheetOf(this), value);
                }
            }, name).set;
            define(proto, name, { get: made.get, set: shim, enumerable: made.enumerable, configurable: true });
        }
        function self(sheet) { return sheet; }
        [['insertRule', 1], ['deleteRule', 0], ['addRule', 2], ['removeRule', 0], ['replace', 1], ['replaceSync', 1]]
            .forEach(function (method) { wrapMethod(sheetProto, method[0], self, method[1]); });
        var grouping = realm.CSSGroupingRule && realm.CSSGroupingRule.prototype;
        [['insertRule', 1], ['deleteRule', 0]].forEach(function (method) {
            wrapMethod(grouping, method[0], sheetOfRuleOrNull, method[1]);
        });
        var keyframes = realm.CSSKeyframesRule && realm.CSSKeyframesRule.prototype;
        ['appendRule', 'deleteRule'].forEach(function (name) { wrapMethod(keyframes, name, sheetOfRuleOrNull, 1); });
        wrapSetter(realm.CSSStyleRule && realm.CSSStyleRule.prototype, 'selectorText', sheetOfRuleOrNull, null, true);
        // A sheet switched on or off, or its media changed, by its object
        // model (a style element's `disabled` is its sheet's).
        wrapSetter(realm.StyleSheet && realm.StyleSheet.prototype, 'disabled', self);
        var styleElement = realm.HTMLStyleElement && realm.HTMLStyleElement.prototype;
        var sheetOfElement = styleElement && describe(styleElement, 'sheet');
        wrapSetter(styleElement, 'disabled', function (element) {
            try {
                return apply(sheetOfElement.get, element, []);
            } catch (error) {
                return null;
            }
        });
        var mediaList = realm.MediaList && realm.MediaList.prototype;
        wrapSetter(mediaList, 'mediaText', function () { return null; }, null, true);
        ['appendMedium', 'deleteMedium'].forEach(function (name) {
            wrapMethod(mediaList, name, function () { return null; }, 1);
        });
        // A rule's declarations: their named properties
        // (rule.style.backgroundImage = ...) and typed map are set where no
        // wrapper of a prototype reaches, and a page may keep them for later.
        // The page is handed them behind a watch that tells of every setting
        // and every call of a method on them.
        ['CSSStyleRule', 'CSSKeyframeRule', 'CSSPageRule'].forEach(function (name) {
            var proto = realm[name] && realm[name].prototype;
            ['style', 'styleMap'].forEach(function (property) {
                var made = proto && describe(proto, property);
                if (!made || !made.get)
                    return;
                var get = made.get;
                var set = made.set;
                var shims = {
                    get [property]() {
                        return watched(apply(get, this, []), this);
                    },
                    set [property](value) {
                        value = readOnce(value);
                        apply(set, this, [value]);
                        changed(sheetOfRuleOrNull(this), value);
                    }
                };
                define(proto, property, { get: describe(shims, property).get,
                    set: set ? describe(shims, property).set : undefined, enumerable: made.enumerable,
                    configurable: true });
            });
        });
        var watchOf = new WeakMap();
        function watched(declarations, rule) {
            if (!declarations || typeof declarations !== 'object')
                return declarations;
            var known = apply(weakMapGet, watchOf, [declarations]);
            if (known)
                return known;
            var methods = new MapOf();
            var watch = new ProxyOf(declarations, {
                get: function (target, key) {
                    var value = reflectGet(target, key, target);
                    if (typeof value !== 'function')
                        return value;
                    var method = apply(mapGet, methods, [key]);
                    if (!method) {
                        var texts = key === 'setProperty' ? 3 : key === 'removeProperty' ? 1 : 0;
                        method = function () {
                            readArgumentsOnce(arguments, texts);
                            var result = apply(value, target, arguments);
                            changed(sheetOfRuleOrNull(rule), textOf(arguments));
                            return result;
                        };
                        apply(mapSet, methods, [key, method]);
                    }
                    return method;
                },
                set: function (target, key, value) {
                    value = readOnce(value);
                    var done = reflectSet(target, key, value, target);
                    changed(sheetOfRuleOrNull(rule), value);
                    return done;
                }
            });
            apply(weakMapSet, watchOf, [declarations, watch]);
            return watch;
        }
        // A rule's declarations (an element's own style attribute is heard
        // by the mask's observer).
        var declarations = realm.CSSStyleDeclaration && realm.CSSStyleDeclaration.prototype;
        if (declarations && parentRuleOf && parentRuleOf.get) {
            var ruleOfDeclarations = function (style) {
                try {
                    return apply(parentRuleOf.get, style, []);
                } catch (error) {
                    return null;
                }
            };
            var sheetOfDeclarations = function (style) {
                var rule = ruleOfDeclarations(style);
                return rule ? sheetOfRuleOrNull(rule) : null;
            };
            [['setProperty', 3], ['removeProperty', 1]].forEach(function (method) {
                var name = method[0];
                hookMethod(declarations, name, function (self, args) {
                    readArgumentsOnce(args, method[1]);
                }, function (self, args, result) {
                    if (ruleOfDeclarations(self))
                        changed(sheetOfDeclarations(self), textOf(args));
                    return result;
                });
            });
            Object.getOwnPropertyNames(declarations).forEach(function (name) {
                if (name !== 'parentRule')
                    wrapSetter(declarations, name, sheetOfDeclarations, ruleOfDeclarations, true);
            });
        }
        // A property registered (its initial value what var() gives where
        // nothing sets it) or a slot's nodes assigned by script change
        // computed styles with no change of markup or sheet.
        hookMethod(realm.CSS, 'registerProperty', null, function (self, args, result) {
            mark(realmDocument, '1');
            return result;
        });
        hookMethod(realm.HTMLSlotElement && realm.HTMLSlotElement.prototype, 'assign', null,
            function (slot, args, result) {
                var documentNode = realmDocument;
                try {
                    documentNode = apply(ownerDocument.get, slot, []) || realmDocument;
                } catch (error) {
                }
                mark(documentNode, '1');
                return result;
            });
        // Sheets adopted by a document or a shadow root by assignment.
        [realm.Document && realm.Document.prototype, realm.ShadowRoot && realm.ShadowRoot.prototype].forEach(
            function (proto) {
                var made = proto && describe(proto, 'adoptedStyleSheets');
                if (!made || !made.get || !made.set)
                    return;
                var get = made.get;
                var set = made.set;
                var shims = {
                    get adoptedStyleSheets() {
                        return apply(get, this, []);
                    },
                    set adoptedStyleSheets(value) {
                        apply(set, this, [value]);
                        var documentNode = this;
                        try {
                            documentNode = apply(ownerDocument.get, this, []) || this;
                        } catch (error) {
                        }
                        mark(documentNode, '1');
                    }
                };
                define(proto, 'adoptedStyleSheets', { get: describe(shims, 'adoptedStyleSheets').get,
                    set: describe(shims, 'adoptedStyleSheets').set, enumerable: made.enumerable,
                    configurable: true });
            });
    }

    // A canvas is blurred whole by the privacy mask, but the pixels of an
    // image drawn into one (an SVG's foreignObject shows its fields with
    // their values) can be read back and shown otherwise: as an image of a
    // raster type, in a video, or drawn box by box. Every canvas, bitmap or
    // pattern an image was drawn into is remembered here; reading one back,
    // or making a bitmap or frame from an image (which may go to a worker,
    // where no one watches), tells the mask (an event on the window, which
    // the mask's listener hears first), and it blurs the document whole.
    // The mark is the object's own property, which no one can take away
    // once set, so every realm's copy of these hooks (a frame's, used on a
    // canvas of the page) sees it; one the page set first counts as drawn.
    var drawnMark = '__tandrelDrawnInto';
    var streamedMark = '__tandrelStreamed';
    var dispatch = EventTarget.prototype.dispatchEvent;
    var EventOf = Event;
    // Whether `target` carries the mark now. One that takes no new property
    // (the page made it non-extensible, sealed or froze it) cannot: what it
    // was marked for counts as read back at once.
    function setMark(target, mark, realm) {
        if (target && (typeof target === 'object' || typeof target === 'function')) {
            try {
                define(target, mark, { value: true, writable: false, enumerable: false, configurable: false });
            } catch (error) {
            }
        }
        if (hasMark(target, mark))
            return true;
        pixelsRead(realm);
        return false;
    }
    function hasMark(target, mark) {
        if (!target || (typeof target !== 'object' && typeof target !== 'function'))
            return false;
        try {
            return !!describe(target, mark);
        } catch (error) {
            return true;
        }
    }
    function drawn(target, realm) {
        setMark(target, drawnMark, realm);
    }
    function wasDrawn(target) {
        return hasMark(target, drawnMark);
    }
    function pixelsRead(realm) {
        if (inWorker) {
            tellStarter();
            return;
        }
        try {
            apply(dispatch, realm, [new EventOf('tandrel-pixels-read')]);
        } catch (error) {
        }
        try {
            if (realm !== window)
                apply(dispatch, window, [new EventOf('tandrel-pixels-read')]);
        } catch (error) {
        }
    }
    function watchPixelReads(realm) {
        var protoOf = function (name) { return realm[name] && realm[name].prototype; };
        function canvasOf(proto) {
            var made = proto && describe(proto, 'canvas');
            return made && made.get ? function (context) {
                try {
                    return apply(made.get, context, []);
                } catch (error) {
                    return null;
                }
            } : function () { return null; };
        }
        function wrap(proto, name, after) {
            hookMethod(proto, name, null, after);
        }
        // Before the call: a read must tell before the pixels are handed out.
        function wrapBefore(proto, name, before) {
            hookMethod(proto, name, before, null);
        }
        // A canvas that was never drawn an image holds shapes and text only.
        function drawnSource(source) {
            if (!source || typeof source !== 'object')
                return false;
            try {
                if (source instanceof realm.ImageData || (window.ImageData && source instanceof window.ImageData))
                    return false;
            } catch (error) {
            }
            var canvasLike = false;
            try {
                canvasLike = (realm.HTMLCanvasElement && source instanceof realm.HTMLCanvasElement)
                    || (realm.OffscreenCanvas && source instanceof realm.OffscreenCanvas)
                    || (typeof HTMLCanvasElement === 'function' && source instanceof HTMLCanvasElement)
                    || (typeof OffscreenCanvas === 'function' && source instanceof OffscreenCanvas);
            } catch (error) {
            }
            return canvasLike ? wasDrawn(source) : true;
        }
        function isOffscreen(canvas) {
            try {
                return (realm.OffscreenCanvas && canvas instanceof realm.OffscreenCanvas)
                    || (typeof OffscreenCanvas === 'function' && canvas instanceof OffscreenCanvas);
            } catch (error) {
                return true;
            }
        }
        function drawIntoCanvas(canvas) {
            drawn(canvas, realm);
            // An offscreen canvas may be sent to a worker and read there; a
            // streamed one's stream carries each new drawing.
            if (!canvas || isOffscreen(canvas) || hasMark(canvas, streamedMark))
                pixelsRead(realm);
        }
        ['CanvasRenderingContext2D', 'OffscreenCanvasRenderingContext2D', 'WebGLRenderingContext',
            'WebGL2RenderingContext', 'ImageBitmapRenderingContext'].forEach(function (type) {
            var proto = protoOf(type);
            var canvas = canvasOf(proto);
            ['drawImage', 'putImageData', 'texImage2D', 'texSubImage2D', 'texImage3D', 'texSubImage3D',
                'compressedTexImage2D', 'compressedTexSubImage2D', 'transferFromImageBitmap'].forEach(
                function (name) {
                    wrapBefore(proto, name, function (context, args) {
                        var source = args[args.length - 1];
                        if (name === 'drawImage' || name === 'transferFromImageBitmap')
                            source = args[0];
                        if (name === 'putImageData' || drawnSource(source) || /^compressed/.test(name))
                            drawIntoCanvas(canvas(context));
                    });
                });
            // A pattern carries its image to whatever canvas it fills.
            wrap(proto, 'createPattern', function (context, args, pattern) {
                if (drawnSource(args[0]))
                    drawn(pattern, realm);
                return pattern;
            });
            ['fillStyle', 'strokeStyle'].forEach(function (property) {
                var made = proto && describe(proto, property);
                if (!made || !made.set)
                    return;
                var set = made.set;
                define(proto, property, { get: made.get, set: describe({
                    set [property](value) {
                        if (wasDrawn(value))
                            drawIntoCanvas(canvas(this));
                        apply(set, this, [value]);
                    }
                }, property).set, enumerable: made.enumerable, configurable: true });
            });
            ['getImageData', 'readPixels'].forEach(function (name) {
                wrapBefore(proto, name, function (context) {
                    if (wasDrawn(canvas(context)))
                        pixelsRead(realm);
                });
            });
        });
        ['HTMLCanvasElement', 'OffscreenCanvas'].forEach(function (type) {
            var proto = protoOf(type);
            ['toDataURL', 'toBlob', 'convertToBlob', 'captureStream'].forEach(function (name) {
                wrapBefore(proto, name, function (canvas) {
                    if (name === 'captureStream')
                        setMark(canvas, streamedMark, realm);
                    if (wasDrawn(canvas))
                        pixelsRead(realm);
                });
            });
            wrap(proto, 'transferToImageBitmap', function (canvas, args, bitmap) {
                if (wasDrawn(canvas))
                    drawn(bitmap, realm);
                return bitmap;
            });
        });
        // A bitmap or a video frame made from an image may be sent to a worker.
        hookMethod(holderOf(realm, 'createImageBitmap'), 'createImageBitmap', function (self, args) {
            if (drawnSource(args[0]))
                pixelsRead(realm);
        }, null);
        var Frame = realm.VideoFrame;
        if (typeof Frame === 'function') {
            realm.VideoFrame = new ProxyOf(Frame, {
                construct: function (target, args, newTarget) {
                    if (drawnSource(args[0]))
                        pixelsRead(realm);
                    return construct(target, args, newTarget);
                }
            });
        }
    }

    // A worker may draw an image into its own offscreen canvas and read it
    // back where no script of the page's world watches. Every dedicated
    // worker a page starts (from its address, a blob: or data: one, a
    // module) starts with this script, which tells the page of a read-back
    // the way the page's own hooks do, before the pixels can reach it. A
    // shared worker's script is shared with documents that never ran this
    // one: starting one counts as a read-back.
    function randomWord() {
        var bytes = new Uint8Array(12);
        crypto.getRandomValues(bytes);
        return apply(join, apply(Array.prototype.map, bytes, [function (b) {
            return ('0' + b.toString(16)).slice(-2);
        }]), ['']);
    }
    // The prototype names its constructor too: it names the watched one, or
    // the page counts as having read pixels back.
    function pointPrototypeAt(realm, original, watched) {
        try {
            define(original.prototype, 'constructor',
                { value: watched, writable: true, configurable: true, enumerable: false });
        } catch (error) {
            pixelsRead(realm);
        }
    }
    function watchWorkers(realm, baseOf) {
        var Dedicated = realm.Worker;
        if (typeof Dedicated === 'function') {
            realm.Worker = new ProxyOf(Dedicated, {
                construct: function (target, args, newTarget) {
                    return startWatched(realm, baseOf, target, args, newTarget);
                }
            });
            pointPrototypeAt(realm, Dedicated, realm.Worker);
        }
        var Shared = realm.SharedWorker;
        if (typeof Shared === 'function') {
            realm.SharedWorker = new ProxyOf(Shared, {
                construct: function (target, args, newTarget) {
                    pixelsRead(realm);
                    return construct(target, args, newTarget);
                }
            });
            pointPrototypeAt(realm, Shared, realm.SharedWorker);
        }
        // A service worker's script must come from its own address, so it
        // cannot start with this one, and it outlives the page, answers the
        // page's own requests and posts to every page of its origin:
        // registering one counts as a read-back, before the engine is asked.
        var container = realm.ServiceWorkerContainer && realm.ServiceWorkerContainer.prototype;
        var unhooked = container && describe(container, 'register');
        if (unhooked) {
            hookMethod(container, 'register', function () { pixelsRead(realm); }, null);
            var now = describe(container, 'register');
            if (!now || now.value === unhooked.value)
                pixelsRead(realm); // left as the engine made it: unwatched
        }
    }
    function startWatched(realm, baseOf, target, args, newTarget) {
        var text;
        var given;
        try {
            text = toText(args[0]);
            var options = args[1];
            if (options !== undefined && options !== null && typeof options === 'object') {
                // Read once each, in the order the engine reads them.
                given = { credentials: options.credentials, name: options.name, type: options.type };
            } else {
                given = options;
            }
        } catch (error) {
            return construct(target, args, newTarget);
        }
        var module = !!given && typeof given === 'object' && given.type !== undefined
            && toText(given.type) === 'module';
        var absolute;
        var origin;
        try {
            absolute = new URLOf(text, baseOf()).href;
            origin = realm.origin;
        } catch (error) {
            return construct(target, [text, given], newTarget); // refused as the engine refuses it
        }
        var isData = /^data:/i.test(absolute);
        var sameOrigin = false;
        try {
            sameOrigin = new URLOf(absolute).origin === origin;
        } catch (error) {
        }
        // Another origin's script is refused by the engine; an origin the
        // page made this realm misname must not start one unwatched.
        if (!isData && !sameOrigin) {
            pixelsRead(realm);
            return construct(target, [text, given], newTarget);
        }
        var nonce = randomWord();
        var prelude = '(' + ownSource + ')(' + quoted(nonce) + ', ' + quoted(absolute) + ');';
        var started;
        if (isData) {
            // A data: worker keeps its own, opaque origin.
            var preludeAddress = 'data:text/javascript;charset=utf-8,' + encode(prelude);
            started = 'data:text/javascript;charset=utf-8,' + encode(module
                ? 'import ' + quoted(preludeAddress) + ';\nimport ' + quoted(absolute) + ';'
                : prelude + '\nimportScripts(' + quoted(absolute) + ');');
        } else {
            var blobOf = function (source) {
                return apply(objectUrlOf, URLOf, [new BlobOf([source], { type: 'text/javascript' })]);
            };
            started = blobOf(module ? 'import ' + quoted(blobOf(prelude)) + ';\nimport ' + quoted(absolute) + ';'
                                    : prelude + '\nimportScripts(' + quoted(absolute) + ');');
        }
        var worker;
        try {
            worker = construct(target, [started, given], newTarget);
        } catch (error) {
            // The page's policy refuses a worker started so (a content
            // security policy without blob:, trusted types): it starts as
            // the page asked, unwatched, which counts as a read-back.
            pixelsRead(realm);
            return construct(target, [args[0], given], newTarget);
        }
        // Heard before any listener of the page's, and kept from it.
        apply(addListener, worker, ['message', function (event) {
            var data = null;
            try {
                data = apply(dataOfMessage, event, []);
                var told = data && typeof data === 'object' && describe(data, 'tandrelPixelsRead');
                if (told && told.value === nonce) {
                    apply(stopImmediately, event, []);
                    pixelsRead(realm);
                }
            } catch (error) {
            }
        }, true]);
        return worker;
    }
    // In a worker: what it tells its starter, and the address the page
    // asked for kept as its own (the worker runs from a starting script of
    // another address): its location, and what it resolves against it.
    var tellStarter = function () {};
    function startInWorker() {
        var postUp = self.postMessage;
        var told = false;
        tellStarter = function () {
            if (told)
                return;
            told = true;
            try {
                apply(postUp, self, [{ tandrelPixelsRead: workerNonce }]);
            } catch (error) {
            }
        };
        var base = workerBase;
        function resolved(address) {
            try {
                return new URLOf(toText(address), base).href;
            } catch (error) {
                return address;
            }
        }
        var scope = typeof WorkerGlobalScope === 'function' ? WorkerGlobalScope.prototype : null;
        var locationOf = scope && describe(scope, 'location');
        if (locationOf && locationOf.get) {
            var asked = new URLOf(base);
            var shown = {};
            ['href', 'origin', 'protocol', 'host', 'hostname', 'port', 'pathname', 'search', 'hash'].forEach(
                function (name) {
                    define(shown, name, { value: asked[name], enumerable: true });
                });
            define(shown, 'toString', { value: function () { return asked.href; } });
            define(scope, 'location', { get: describe({ get location() { return shown; } }, 'location').get,
                enumerable: locationOf.enumerable, configurable: true });
        }
        hookMethod(holderOf(self, 'importScripts'), 'importScripts', function (worker, args) {
            for (var i = 0; i < args.length; ++i)
                args[i] = resolved(args[i]);
        }, null);
        hookMethod(holderOf(self, 'fetch'), 'fetch', function (worker, args) {
            if (typeof args[0] === 'string' || args[0] instanceof URLOf)
                args[0] = resolved(args[0]);
        }, null);
        if (typeof XMLHttpRequest === 'function') {
            hookMethod(XMLHttpRequest.prototype, 'open', function (request, args) {
                if (args.length > 1)
                    args[1] = resolved(args[1]);
            }, null);
        }
        ['Request', 'EventSource'].forEach(function (name) {
            var Made = self[name];
            if (typeof Made !== 'function')
                return;
            self[name] = new ProxyOf(Made, {
                construct: function (target, args, newTarget) {
                    if (typeof args[0] === 'string' || args[0] instanceof URLOf)
                        args[0] = resolved(args[0]);
                    return construct(target, args, newTarget);
                }
            });
        });
        watchPixelReads(self);
        watchWorkers(self, function () { return base; });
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
                var frame = apply(targetOf, event, []);
                // Reached by index, which no script of the page's can hook:
                // an <embed> has no contentWindow either. Only the first,
                // empty document's load comes before any script of the frame.
                var empty = firstEmptyDocument(frame);
                openFramesOf(realm, function (child) { return empty && ownerOf(child) === frame; });
                var reached = null;
                try {
                    reached = frame && frame.contentWindow;
                } catch (error) {
                }
                if (reached)
                    openRootsIn(reached, false);
            }, true]);
        } catch (error) {
        }
        // A frame put in by script: the engine tells of it at once, before the
        // script's next line; one the parser puts in, before its next script.
        // A document's mutation events reach its window first, in the capture
        // phase: this script's own document is heard there, before any
        // listener of the page's (this runs before the page's first script),
        // so no page code can take the new realm before it is opened. (A
        // frame's first window is kept by the document loaded next: it is
        // heard on its document, which goes with it.)
        try {
            var heardOn = target === realm.document && realm === window ? realm : target;
            apply(addListener, heardOn, ['DOMNodeInserted', function (event) {
                heardChange();
                var placed = apply(targetOf, event, []);
                makeEmbeddedFrames(placed);
                openFramesOf(realm, placedIn([placed]));
            }, true]);
        } catch (error) {
        }
        try {
            if (ObserverOf)
                apply(observe, new ObserverOf(function (records) {
                    heardChange();
                    var added = [];
                    for (var i = 0; i < records.length; ++i) {
                        var nodes = apply(addedNodesOf, records[i], []);
                        for (var j = 0; j < apply(nodeCountOf, nodes, []); ++j) {
                            var node = apply(nodeAt, nodes, [j]);
                            makeEmbeddedFrames(node);
                            keep(added, node);
                        }
                    }
                    openFramesOf(realm, placedIn(added));
                    // After: a copy put in is heard of at once, and would
                    // find the frames just made not opened yet.
                    withoutUnseenRoots(records);
                }), [target, { childList: true, subtree: true }]);
        } catch (error) {
        }
    }
    // An <object> or <embed> makes its frame later, in a task of its own,
    // and tells no one: the page could reach it by index before anything
    // opened it, or make it at once by asking the element for a property it
    // does not have. Asked here first, the element makes its frame now, so
    // it is opened with the rest, before the page's next line.
    var makeFrameName = 'tandrel' + randomWord();
    var elementsOf = typeof Element === 'function' ? Element.prototype.querySelectorAll : null;
    var localNameOf = typeof Element === 'function' ? describe(Element.prototype, 'localName').get : null;
    function makeEmbeddedFrames(node) {
        if (!elementsOf || !node || node.nodeType !== 1)
            return;
        try {
            var found = [node];
            var inside = apply(elementsOf, node, ['object, embed']);
            for (var i = 0; i < apply(nodeCountOf, inside, []); ++i)
                keep(found, apply(nodeAt, inside, [i]));
            for (var k = 0; k < found.length; ++k) {
                var name = apply(localNameOf, found[k], []);
                if (name === 'object' || name === 'embed')
                    void found[k][makeFrameName];
            }
        } catch (error) {
        }
    }
    // The parser makes a root from a `<template shadowroot>` itself: one it
    // makes closed is out of every reach, and so is each frame in it, in
    // whose first realm the page can run its own code before anything
    // opened it (a `javascript:` address, a named frame navigated by a link
    // or a form). Heard before the page's next script, such a host is put
    // back as a copy of its own, which the engine makes without the root,
    // marked for the mask. An open declared root stays, but each element in
    // it that may hold a root no one sees (the parser made them all before
    // anything heard) is copied the same way.
    var cloneOf = inWorker ? null : Node.prototype.cloneNode;
    var replaceChildOf = inWorker ? null : Node.prototype.replaceChild;
    var nativeRootOf = inWorker ? null : describe(Element.prototype, 'shadowRoot').get;
    var recordTargetOf = inWorker ? null : describe(MutationRecord.prototype, 'target').get;
    var fragmentElementsOf = inWorker ? null : DocumentFragment.prototype.querySelectorAll;
    var mayHostRoot = /^(article|aside|blockquote|body|div|footer|h[1-6]|header|main|nav|p|section|span|[a-z][^]*-[^]*)$/;
    function declaresRoot(node) {
        try {
            return node.nodeType === 1 && apply(localNameOf, node, []) === 'template'
                && (apply(hasAttribute, node, ['shadowroot']) || apply(hasAttribute, node, ['shadowrootmode']));
        } catch (error) {
            return false;
        }
    }
    function putBackWithoutRoot(host) {
        var parent = apply(parentOf, host, []);
        if (!parent)
            return;
        // Marked too: put back, it is blurred as its copy is.
        apply(setAttribute, host, ['data-tandrel-unseen-root', '']);
        var copy = apply(cloneOf, host, [true]);
        apply(replaceChildOf, parent, [copy, host]);
        keepTakenBack(host);
    }
    // The host taken out lives on with its root, and the page can reach it
    // (its own observer's records, code that runs in the root) and put it
    // back, or a node holding it, in any document of the origin: a frame in
    // it would load in a realm no one opened. Such a page is judged late,
    // for good. Each host is kept here and by the top window's copy of
    // this script, which every frame of the origin asks, so a host adopted
    // into another frame's document is found too.
    var takenBack = [];
    var connectedOf = inWorker ? null : describe(Node.prototype, 'isConnected').get;
    var keepWord = 'tandrel-taken-back-' + realmKey;
    var checkWord = 'tandrel-taken-back-check-' + realmKey;
    var lateWord = 'tandrel-realm-late-' + realmKey;
    var CustomEventMade = !inWorker && typeof CustomEvent === 'function' ? CustomEvent : null;
    var detailOf = CustomEventMade && describe(CustomEventMade.prototype, 'detail').get;
    var judgedLate = false;
    function judgeLate() {
        if (judgedLate || !realmKeyMade)
            return;
        judgedLate = true;
        try {
            apply(addListener, window, [lateWord, function (event) {
                apply(preventDefaultOf, event, []);
            }, true]);
        } catch (error) {
        }
    }
    function topWindow() {
        if (inWorker)
            return null;
        try {
            var top = window.top;
            void top.document; // another origin's cannot hold a host of this one
            return top === window ? null : top;
        } catch (error) {
            return null;
        }
    }
    function keepTakenBack(host) {
        keep(takenBack, host);
        var top = topWindow();
        if (top && CustomEventMade) {
            try {
                apply(dispatchOf, top, [new CustomEventMade(keepWord, { detail: host })]);
            } catch (error) {
            }
        }
    }
    function checkTakenBack() {
        for (var i = 0; i < takenBack.length && !judgedLate; ++i) {
            try {
                if (apply(connectedOf, takenBack[i], []))
                    judgeLate();
            } catch (error) {
                judgeLate();
            }
        }
    }
    // At every change heard, in this document or any root in it.
    function heardChange() {
        checkTakenBack();
        var top = topWindow();
        if (top) {
            try {
                apply(dispatchOf, top, [new EventMade(checkWord)]);
            } catch (error) {
            }
        }
    }
    if (realmKeyMade && !inWorker) {
        try {
            apply(addListener, window, [keepWord, function (event) {
                var host = null;
                try {
                    host = apply(detailOf, event, []);
                } catch (error) {
                }
                if (host)
                    keep(takenBack, host);
                checkTakenBack();
            }, true]);
            apply(addListener, window, [checkWord, checkTakenBack, true]);
        } catch (error) {
        }
    }
    function withoutUnseenRootsIn(root, depth) {
        var inside = apply(fragmentElementsOf, root, ['*']);
        var found = [];
        for (var i = 0; i < apply(nodeCountOf, inside, []); ++i)
            keep(found, apply(nodeAt, inside, [i]));
        var copied = [];
        for (var k = 0; k < found.length; ++k) {
            var element = found[k];
            var within = false;
            for (var up = apply(parentOf, element, []); up && up !== root; up = apply(parentOf, up, [])) {
                if (apply(indexOf, copied, [up]) >= 0) {
                    within = true;
                    break;
                }
            }
            if (within)
                continue;
            var own = apply(nativeRootOf, element, []);
            if (own) {
                if (depth < 64)
                    withoutUnseenRootsIn(own, depth + 1);
            } else if (mayHostRoot.test(apply(localNameOf, element, []))) {
                putBackWithoutRoot(element);
                keep(copied, element);
            }
        }
    }
    function withoutUnseenRoots(records) {
        for (var i = 0; i < records.length; ++i) {
            try {
                var nodes = apply(addedNodesOf, records[i], []);
                var declared = false;
                for (var j = 0; j < apply(nodeCountOf, nodes, []); ++j)
                    declared = declared || declaresRoot(apply(nodeAt, nodes, [j]));
                if (!declared)
                    continue;
                var host = apply(recordTargetOf, records[i], []);
                var root = host && host.nodeType === 1 ? apply(nativeRootOf, host, []) : null;
                if (root)
                    withoutUnseenRootsIn(root, 0);
                else if (host && host.nodeType === 1)
                    putBackWithoutRoot(host);
            } catch (error) {
            }
        }
    }
    // Opens the realm of each frame of `realm` not opened yet; `madeNow(child)`
    // says the frame was made by what just happened, before any script of
    // the page could reach it. Any other frame's realm not yet opened (a
    // `javascript:` frame's new document, one made in a task of its own) may
    // have been reached already: it is opened late.
    function openFramesOf(realm, madeNow) {
        var children = framesIn(realm);
        for (var i = 0; i < children.length; ++i) {
            var early = false;
            try {
                early = !!madeNow && madeNow(children[i]);
            } catch (error) {
            }
            openRootsIn(children[i], early);
        }
    }
    // What tells which frames were just made is read with the engine's own
    // getters: a page that lied here could have a frame it reached long ago
    // counted as just made.
    var indexOf = Array.prototype.indexOf;
    var targetOf = describe(Event.prototype, 'target').get;
    var addedNodesOf = inWorker ? null : describe(MutationRecord.prototype, 'addedNodes').get;
    var nodeCountOf = inWorker ? null : describe(NodeList.prototype, 'length').get;
    var nodeAt = inWorker ? null : NodeList.prototype.item;
    function keep(list, value) {
        define(list, list.length, { value: value, writable: true, enumerable: true, configurable: true });
    }
    function framesIn(realm) {
        var children = [];
        try {
            for (var i = 0; i < realm.length; ++i)
                keep(children, realm[i]);
        } catch (error) {
        }
        return children;
    }
    // The element a frame's window stands in, read with this realm's own
    // getter (a realm the page reached may lie about itself).
    var frameElementHolder = inWorker ? null : holderOf(window, 'frameElement');
    var frameElementOf = frameElementHolder && describe(frameElementHolder, 'frameElement').get;
    function ownerOf(child) {
        try {
            return frameElementOf ? apply(frameElementOf, child, []) : null;
        } catch (error) {
            return null;
        }
    }
    // Whether a frame stands in one of the nodes just put in, or in a
    // shadow root inside one (one the parser made with it).
    var parentOf = inWorker ? null : describe(Node.prototype, 'parentNode').get;
    var hostOf = inWorker || typeof ShadowRoot !== 'function' ? null : describe(ShadowRoot.prototype, 'host').get;
    function placedIn(nodes) {
        return function (child) {
            var owner = ownerOf(child);
            for (var at = owner, steps = 0; at && steps < 4096; ++steps) {
                if (apply(indexOf, nodes, [at]) >= 0)
                    return true;
                var up = apply(parentOf, at, []);
                if (!up && hostOf) {
                    try {
                        up = apply(hostOf, at, []);
                    } catch (error) {
                        up = null;
                    }
                }
                at = up;
            }
            return false;
        };
    }
    // A frame with no address of its own loads its first, empty document as
    // it is put in; any other load is of a document whose scripts ran first.
    function firstEmptyDocument(frame) {
        try {
            if (!frame || (frame.localName !== 'iframe' && frame.localName !== 'frame')
                || apply(hasAttribute, frame, ['srcdoc']))
                return false;
            var address = apply(getAttribute, frame, ['src']);
            return address === null || /^\s*(about:blank)?\s*$/i.test(address);
        } catch (error) {
            return false;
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
                    openRootsIn(realm, false);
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

    if (inWorker) {
        startInWorker();
        return;
    }
    function openRealmsReachedFrom(realm) {
        ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement'].forEach(function (name) {
            var made = realm[name];
            var proto = typeof made === 'function' && made.prototype;
            openRealmsReachedBy(proto, 'contentWindow', asWindow);
            openRealmsReachedBy(proto, 'contentDocument', documentWindow);
        });
        // window.open of a name finds a frame the page may have reached long
        // before (one in a shadow tree included): the window it gives back is
        // judged by its realm's own answer, and one that never answered was
        // opened late.
        var open = realm.open;
        if (typeof open === 'function') {
            realm.open = {
                open() {
                    var opened = apply(open, this, arguments);
                    if (opened)
                        openRootsIn(opened, false);
                    return opened;
                }
            }.open;
        }
    }

    openRootsIn(window, true);
    // A frame's realm the page reaches by index before any event tells of
    // it (an <embed>'s) is opened by the next animation frame at the latest.
    var nextFrame = window.requestAnimationFrame;
    (function openFramesEachFrame() {
        openFramesOf(window, null);
        heardChange();
        apply(nextFrame, window, [openFramesEachFrame]);
    })();
})(undefined, undefined, "__TANDREL_REALM_KEY__");
