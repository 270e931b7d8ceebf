/*
 * Carries the package site's answers to pages through the Content-Type of a response.
 * siteFetchAnswerType packs an answer's status, size, byte range, modification time and media type
 * into one type string. The script made by siteFetchScript replaces fetch() in documents of the
 * site's scheme with an XMLHttpRequest: it renames the Range header to siteFetchRangeHeader and
 * names the real method in siteFetchHeader, sending HEAD as GET. It then reads the type back into
 * a Response with that status and the headers it implies. Requests to other schemes go to the
 * page's own fetch().
 */
#include "web/site_fetch.h"

#include "web/package_site.h"

namespace kestova {

namespace {

// The script refuses, with "Failed to fetch", any answer whose type does not start with this.
constexpr char answerTypePrefix[] = "application/x-kestova-site-answer.";

} // namespace

QByteArray siteFetchAnswerType(const SiteFetchAnswer &answer)
{
    // The fields are joined by dots, in the order the script splits them. For example, 206 for
    // 1000 bytes, bytes 0 to 99, of type "text/plain" gives
    // "…answer.206.1000.0.99.<modified>.746578742f706c61696e".
    QByteArray type = answerTypePrefix;
    for (const qint64 field :
         {qint64(answer.status), answer.size, answer.first, answer.last, answer.modified})
        type += QByteArray::number(field) + '.';
    // The media type goes in hex, so that its own dots, as in "image/svg+xml" or vendor types,
    // never split it into extra fields. An empty type leaves the last field empty, and the script
    // then sets no Content-Type.
    return type + answer.type.toHex();
}

QWebEngineScript siteFetchScript()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("kestova-package-site-fetch"));
    // The main world, so that the replaced fetch() is the one the page's own scripts call.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // Frames of the site's origin get the same fetch(). The script itself returns at once in
    // documents of any other scheme.
    script.setRunsOnSubFrames(true);
    // A document of the site's origin is given the site's fetch() by its
    // own copy of the script, which the engine runs a turn after the
    // document is made, and before that by the document that reaches it as
    // its frame: a script that makes an empty frame uses it at once, and
    // the frames that frame makes in turn.
    script.setSourceCode(QStringLiteral(R"js((() => {
 const scheme = '%1:', marker = '%2', rangeMarker = '%3', answerPrefix = '%4';
 const origin = window.origin;
 if (!origin.startsWith(scheme + '//')) return;
 const given = Symbol.for(marker);
 const statusTexts = {200: 'OK', 206: 'Partial Content', 404: 'Not Found', 416: 'Range Not Satisfiable'};
 const share = win => {
  if (win[given]) return;
  Object.defineProperty(win, given, {value: true});
  const fetchFromWeb = win.fetch;
  const fetch = function fetch(input, init) {
   let request;
   try { request = new win.Request(input, init); } catch (error) { return win.Promise.reject(error); }
   if (new win.URL(request.url).protocol !== scheme) return fetchFromWeb.call(win, input, init);
   const head = request.method === 'HEAD';
   return new win.Promise((resolve, reject) => {
    const aborted = () => reject(new win.DOMException('The user aborted a request.', 'AbortError'));
    if (request.signal.aborted) return aborted();
    const xhr = new win.XMLHttpRequest();
    xhr.open(head ? 'GET' : request.method, request.url);
    xhr.responseType = 'arraybuffer';
    for (const [name, value] of request.headers) {
     try { xhr.setRequestHeader(name === 'range' ? rangeMarker : name, value); } catch (error) {}
    }
    xhr.setRequestHeader(marker, head ? 'HEAD' : 'GET');
    xhr.onload = () => {
     const type = xhr.getResponseHeader('Content-Type') || '';
     if (!type.startsWith(answerPrefix)) return reject(new win.TypeError('Failed to fetch'));
     const [status, size, first, last, modified, named] = type.slice(answerPrefix.length).split('.');
     const headers = new win.Headers();
     let length = 0;
     if (status === '416') {
      headers.set('Content-Range', 'bytes */' + size);
     } else if (status !== '404') {
      length = Number(last) - Number(first) + 1;
      if (named) headers.set('Content-Type', named.replace(/../g, code => String.fromCharCode(parseInt(code, 16))));
      headers.set('Last-Modified', new win.Date(Number(modified) * 1000).toUTCString());
      headers.set('Accept-Ranges', 'bytes');
      if (status === '206') headers.set('Content-Range', 'bytes ' + first + '-' + last + '/' + size);
     }
     headers.set('Content-Length', String(length));
     const response = new win.Response(head || length === 0 ? null : xhr.response,
                                       {status: Number(status), statusText: statusTexts[status], headers});
     const url = xhr.responseURL || request.url;
     Object.defineProperty(response, 'url', {value: url});
     if (url !== request.url) Object.defineProperty(response, 'redirected', {value: true});
     resolve(response);
    };
    xhr.onerror = () => reject(new win.TypeError('Failed to fetch'));
    xhr.onabort = aborted;
    request.signal.addEventListener('abort', () => xhr.abort());
    xhr.send();
   });
  };
  win.fetch = fetch;
  for (const frame of [win.HTMLIFrameElement, win.HTMLFrameElement, win.HTMLObjectElement]) {
   for (const name of ['contentWindow', 'contentDocument']) {
    const property = Object.getOwnPropertyDescriptor(frame.prototype, name);
    if (!property || !property.get) continue;
    const get = property.get;
    Object.defineProperty(frame.prototype, name, {
     configurable: property.configurable, enumerable: property.enumerable,
     get: {[name]() {
      const value = get.call(this);
      shareWithFrame(name === 'contentDocument' ? value && value.defaultView : value);
      return value;
     }}[name]});
   }
  }
 };
 const shareWithFrame = child => {
  try { if (child && child.origin === origin) share(child); } catch (error) {}
 };
 share(window);
})();)js")
                             .arg(packageSiteScheme, QLatin1String(siteFetchHeader),
                                  QLatin1String(siteFetchRangeHeader),
                                  QLatin1String(answerTypePrefix)));
    return script;
}

} // namespace kestova
