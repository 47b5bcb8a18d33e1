// Markup helpers shared by the main page and the widget: escaping server text, and merging
// freshly built markup into the live page instead of replacing it.
'use strict';

(function () {
  const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
  // Every text that comes from the server goes through here before it enters markup.
  function esc(value) {
    return String(value == null ? '' : value).replace(/[&<>"']/g, (c) => ENTITIES[c]);
  }

  // Builds the new markup detached, then merges it into the live element node by node,
  // so that hover, focus, scroll position, open lists, typed text and running transitions
  // survive each redraw.
  function patch(target, html) {
    const fresh = document.createElement(target.tagName);
    fresh.innerHTML = html;
    morphChildren(target, fresh);
  }

  function morph(live, next) {
    if (live.nodeType !== next.nodeType || live.nodeName !== next.nodeName) {
      live.replaceWith(next);
      return;
    }
    if (live.nodeType === Node.TEXT_NODE || live.nodeType === Node.COMMENT_NODE) {
      if (live.nodeValue !== next.nodeValue) live.nodeValue = next.nodeValue;
      return;
    }
    if (live.nodeType !== Node.ELEMENT_NODE) return;

    // Managed by someone else (the map): only its visibility follows the new markup. Another
    // element in its place (or one in the place of another) is a new element.
    if (live.getAttribute('data-keep') !== next.getAttribute('data-keep')) {
      live.replaceWith(next);
      return;
    }
    if (live.hasAttribute('data-keep')) {
      const style = next.getAttribute('style') || '';
      if (live._keepStyle !== style) {
        live._keepStyle = style;
        live.style.display = style.includes('none') ? 'none' : '';
      }
      return;
    }

    for (const attr of Array.from(live.attributes)) {
      if (!next.hasAttribute(attr.name)) live.removeAttribute(attr.name);
    }
    for (const attr of Array.from(next.attributes)) {
      if (live.getAttribute(attr.name) !== attr.value) live.setAttribute(attr.name, attr.value);
    }

    if (live.tagName === 'INPUT') {
      if (live.type === 'checkbox' || live.type === 'radio') {
        const checked = next.hasAttribute('checked');
        if (live.checked !== checked) live.checked = checked;
      } else if (document.activeElement !== live) {
        const value = next.getAttribute('value') || '';
        if (live.value !== value) live.value = value;
      }
    } else if (live.tagName === 'TEXTAREA') {
      if (document.activeElement !== live && live.value !== next.value) live.value = next.value;
    }

    morphChildren(live, next);

    if (live.tagName === 'SELECT') {
      const options = Array.from(next.querySelectorAll('option'));
      const wanted = options.findIndex((o) => o.hasAttribute('selected'));
      if (wanted >= 0 && live.selectedIndex !== wanted) live.selectedIndex = wanted;
    }
  }

  function morphChildren(live, next) {
    const olds = Array.from(live.childNodes);
    const news = Array.from(next.childNodes);
    const common = Math.min(olds.length, news.length);
    for (let i = 0; i < common; i++) morph(olds[i], news[i]);
    for (let i = common; i < news.length; i++) live.appendChild(news[i]);
    for (let i = olds.length - 1; i >= common; i--) live.removeChild(olds[i]);
  }

  window.Markup = Object.freeze({ esc, patch });
})();
