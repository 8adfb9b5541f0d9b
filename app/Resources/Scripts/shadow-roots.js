// Tandrel's script in the page's own world, run as each document is made,
// before any script of the page: every shadow root the page attaches is made
// open underneath, so that the privacy mask (in its own script world, which
// sees only open roots) reaches the secret fields and frames in it. The page
// sees what it asked for: a root it asked closed is still not its host's
// `shadowRoot` and still says "closed".
(function () {
    'use strict';
    var elementProto = Element.prototype;
    var rootProto = typeof ShadowRoot === 'function' ? ShadowRoot.prototype : null;
    var attach = elementProto.attachShadow;
    var rootOf = Object.getOwnPropertyDescriptor(elementProto, 'shadowRoot');
    var modeOf = rootProto && Object.getOwnPropertyDescriptor(rootProto, 'mode');
    if (typeof attach !== 'function' || !rootOf || !rootOf.get || !modeOf || !modeOf.get)
        return;
    var apply = Reflect.apply;
    var closedRoots = new WeakSet();
    var addClosed = WeakSet.prototype.add;
    var isClosed = WeakSet.prototype.has;
    var toText = String;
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
                apply(addClosed, closedRoots, [root]);
            return root;
        },
        get shadowRoot() {
            var root = apply(rootOf.get, this, []);
            return root && apply(isClosed, closedRoots, [root]) ? null : root;
        },
        get mode() {
            return apply(isClosed, closedRoots, [this]) ? 'closed' : apply(modeOf.get, this, []);
        }
    };
    Object.defineProperty(elementProto, 'attachShadow',
        { value: shims.attachShadow, writable: true, enumerable: true, configurable: true });
    Object.defineProperty(elementProto, 'shadowRoot', { get: Object.getOwnPropertyDescriptor(shims, 'shadowRoot').get,
        enumerable: rootOf.enumerable, configurable: true });
    Object.defineProperty(rootProto, 'mode', { get: Object.getOwnPropertyDescriptor(shims, 'mode').get,
        enumerable: modeOf.enumerable, configurable: true });
})();
