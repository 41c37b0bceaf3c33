// What a previewed page is allowed in its frame. The page is project content, possibly written by the agent
// or by anyone: it runs scripts, but in an opaque origin (no same-origin), with no popups and no forms, and a
// policy that gives it no network at all: everything it needs is inlined as text or data: URLs. The policy
// names only directives the desktop's web engine knows (it warns at every preview about any other).

export const PREVIEW_SANDBOX = 'allow-scripts';

export const PREVIEW_CSP = [
  "default-src 'none'",
  "script-src 'unsafe-inline' 'unsafe-eval' data: blob:",
  "style-src 'unsafe-inline' data:",
  'img-src data: blob:',
  'font-src data:',
  'media-src data: blob:',
  'object-src data:',
  "connect-src 'none'",
  "frame-src 'none'",
  "worker-src 'none'",
  "form-action 'none'",
  "base-uri 'none'",
].join('; ');

// Runs first in the preview: storage that works in an opaque origin, history calls that do not throw,
// in-page anchors that scroll, and every other link and form stopped before it could leave the page.
export const PREVIEW_HELPER_SCRIPT = `(function(){
function mem(){var d={};return{getItem:function(k){return Object.prototype.hasOwnProperty.call(d,k)?d[k]:null},setItem:function(k,v){d[k]=String(v)},removeItem:function(k){delete d[k]},clear:function(){d={}},key:function(i){return Object.keys(d)[i]||null},get length(){return Object.keys(d).length}}}
try{window.localStorage.getItem('x')}catch(e){try{Object.defineProperty(window,'localStorage',{value:mem()});Object.defineProperty(window,'sessionStorage',{value:mem()})}catch(e2){}}
['pushState','replaceState'].forEach(function(n){var f=history[n];history[n]=function(s,t,u){try{return f.apply(history,arguments)}catch(e){if(u!=null){var h=String(u).split('#')[1];if(h!==undefined)location.hash=h}}}});
function go(id){if(!id||id==='top'){window.scrollTo(0,0);return}var el=document.getElementById(id)||document.getElementsByName(id)[0];if(el)el.scrollIntoView()}
function hash(){var h=location.hash.slice(1);try{h=decodeURIComponent(h)}catch(e){}if(h)go(h)}
document.addEventListener('click',function(e){var a=e.target&&e.target.closest&&e.target.closest('a[href]');if(!a)return;var href=a.getAttribute('href')||'';if(/^\\s*(javascript|mailto):/i.test(href))return;e.preventDefault();if(href.charAt(0)==='#'){var id=href.slice(1);try{id=decodeURIComponent(id)}catch(x){}go(id)}},true);
document.addEventListener('submit',function(e){e.preventDefault()},true);
window.addEventListener('hashchange',hash);window.addEventListener('load',hash);
})();`;

const attributeText = (text: string) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;');

/**
 * The document a browser's preview frame takes as `srcdoc`: an outer page of our own, under the preview's
 * policy, that holds the previewed page in a frame of its own. The previewed page inherits the policy
 * (no fetch, no beacons, no foreign images or styles), and since a frame's navigations answer to its
 * parent's "frame-src", it cannot send the workspace's data away by loading another address into its
 * own frame either: the outer page allows none.
 */
export function sealedPreviewDocument(html: string): string {
  return (
    '<!DOCTYPE html><html><head><meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${PREVIEW_CSP}">` +
    '<style>html,body{margin:0;height:100%;overflow:hidden}iframe{display:block;border:0;width:100%;height:100%}</style>' +
    `</head><body><iframe sandbox="${PREVIEW_SANDBOX}" referrerpolicy="no-referrer" srcdoc="${attributeText(html)}"></iframe></body></html>`
  );
}
