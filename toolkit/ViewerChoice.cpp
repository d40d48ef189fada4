/*
 * Chooses a preview from the file's extension and first bytes. ChoosePreview takes PDF first, then
 * the image formats Qt can read except video extensions, then DetectViewerMode, which prefers
 * media, then web for text under web extensions, then plain text, and leaves the hex view for the
 * rest. The extension sets are built from comma lists once, on first use. AdjustXmlForSize changes
 * the caller's web set for an xml file by its size.
 */
#include "toolkit/ViewerChoice.h"

#include <QImageReader>
#include <QStringConverter>
#include <QStringDecoder>

const char* const ExtImagesList
    = "bmp,ico,wmf,emf,jpg,jpeg,jpe,jfif,png,gif,rle,dib,tga,tif,tiff,psd,fax,eps,icb,win,vst,"
      "vda,pcx,pcc,rpf,rla,sgi,rgba,rgb,bw,pdd,ppm,pgm,pbm,cel,pic,pcd,cut,pal,psp,jp2,jpc,pnm,"
      "ras,mis,ani,cur";
const char* const ExtMediaList
    = "avi,mpg,mpeg,mpe,mpv,mp3,mp2,mp1,m1v,m2v,mpv2,mp2v,mpa,m1a,m2a,asf,lsf,lsx,ivf,wav,mid,"
      "midi,rmi,kar,aif,aifc,aiff,au,snd,mov,qt,3gp,3gp2,3g2,3gpp,ra,rm,ram,rmvb,rpm,rt,rp,smi,"
      "smil,roq,asx,m3u,pls,wvx,wax,wmx,wmv,wma,wmp,wm,cda,ac3,dts,vob,ifo,d2v,fli,flc,flic,mka,"
      "mkv,ts,tp,tpr,pva,aac,mp4,ogm,ogg,divx,vp6,m4a,m4b,vqf,ape,mpc,flac,flv,dvr-ms,wtv";
const char* const ExtInetList = "htm,html,xml,xsl,mht,swf,xps,shtml,xhtml,shtm,stm,php,php2,php3,"
                                "asp,pl,vrml,plg,htt,htx";

namespace {

const QString XmlExtension = QStringLiteral("xml");

const QSet<QString>& VideoExtensions()
{
    // A function-local static is built once, on the first call, even when first calls race.
    static const QSet<QString> set = ExtensionSet(QStringLiteral("avi,mpeg,mpg,mp4,mkv,wmv"));
    return set;
}

const QSet<QString>& PlaylistExtensions()
{
    static const QSet<QString> set
        = ExtensionSet(QStringLiteral("asx,wax,wvx,wmx,m3u,pls,ram,rpm,smi,smil,lsx"));
    return set;
}

const QSet<QString>& MediaExtensions()
{
    static const QSet<QString> set = ExtensionSet(QString::fromLatin1(ExtMediaList));
    return set;
}

const QSet<QString>& ImageReaderExtensions()
{
    static const QSet<QString> set = [] {
        QSet<QString> formats;
        // Follows the image plugins Qt has loaded, lower-cased, so the set can differ from one
        // system to another.
        for (const QByteArray& format : QImageReader::supportedImageFormats()) {
            formats.insert(QString::fromLatin1(format).toLower());
        }
        return formats;
    }();
    return set;
}

bool StartsWith(QByteArrayView bytes, std::initializer_list<unsigned char> prefix)
{
    // Also keeps the loop below inside the bytes.
    if (bytes.size() < qsizetype(prefix.size())) {
        return false;
    }
    qsizetype i = 0;
    for (unsigned char byte : prefix) {
        if (static_cast<unsigned char>(bytes[i++]) != byte) {
            return false;
        }
    }
    return true;
}

bool HasByteOrderMark(QByteArrayView head)
{
    return StartsWith(head, {0xEF, 0xBB, 0xBF}) || StartsWith(head, {0xFF, 0xFE})
        || StartsWith(head, {0xFE, 0xFF}) || StartsWith(head, {0x00, 0x00, 0xFE, 0xFF});
}

} // namespace

QSet<QString> ExtensionSet(const QString& list)
{
    QSet<QString> set;
    // Example: " Jpg, ,PNG" gives {"jpg", "png"}; an item of spaces trims to empty and is skipped.
    for (const QString& item : list.split(u',', Qt::SkipEmptyParts)) {
        const QString ext = item.trimmed().toLower();
        if (!ext.isEmpty()) {
            set.insert(ext);
        }
    }
    return set;
}

QString PreviewExtension(const QString& path)
{
    // The name is the text after the last "/"; read from the text alone, so a name that holds
    // a stand-in for a stray byte gives its extension too.
    const QStringView name = QStringView(path).mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // No dot, or only a leading one as in ".profile", means no extension; "a.tar.GZ" gives "gz".
    if (dot <= 0) {
        return {};
    }
    return name.mid(dot + 1).toString().toLower();
}

void AdjustXmlForSize(QSet<QString>& extInet, const QString& path, std::int64_t size)
{
    if (PreviewExtension(path) != XmlExtension) {
        return;
    }
    // An xml file under WebXmlSizeLimit bytes may open in the web view; a larger one may not.
    if (size < WebXmlSizeLimit) {
        extInet.insert(XmlExtension);
    } else {
        extInet.remove(XmlExtension);
    }
}

bool IsVideoExtension(const QString& ext)
{
    return VideoExtensions().contains(ext.toLower());
}

bool IsPlaylistExtension(const QString& ext)
{
    return PlaylistExtensions().contains(ext.toLower());
}

bool IsImageViewExtension(const QString& ext)
{
    const QString lower = ext.toLower();
    // An extension that is both an image format and a video goes to the media path.
    return !lower.isEmpty() && ImageReaderExtensions().contains(lower)
        && !VideoExtensions().contains(lower);
}

bool LooksLikeText(QByteArrayView head)
{
    if (HasByteOrderMark(head)) {
        return true;
    }
    // Example: a 1000-byte head passes with 10 other control bytes and fails with 11; an empty
    // head counts as text.
    qsizetype controls = 0;
    for (char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        // A zero byte means binary unless a byte-order mark came first.
        if (byte == 0) {
            return false;
        }
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f'
            && byte != 0x1B) {
            ++controls;
        }
    }
    // A stray control character is allowed in a text; many are the mark of binary data.
    return controls * 100 <= head.size();
}

TViewerMode DetectViewerMode(
    const QString& ext, QByteArrayView head, const QSet<QString>& extInet, bool webEnabled)
{
    const QString lower = ext.toLower();
    // Playlists, though on the media list, fall through to the text checks.
    if (MediaExtensions().contains(lower) && !PlaylistExtensions().contains(lower)) {
        return vmodeMedia;
    }
    const bool text = LooksLikeText(head);
    // A web extension whose head is not text ends as vmodeNone, the hex view.
    if (webEnabled && extInet.contains(lower) && text) {
        return vmodeWeb;
    }
    return text ? vmodeText : vmodeNone;
}

TPreviewKind ChoosePreview(
    const QString& path, QByteArrayView head, const QSet<QString>& extInet, bool webEnabled)
{
    const QString ext = PreviewExtension(path);
    // The extension is lower-case, so "PDF" matches too.
    if (ext == u"pdf") {
        return pkPdf;
    }
    if (IsImageViewExtension(ext)) {
        return pkImage;
    }
    switch (DetectViewerMode(ext, head, extInet, webEnabled)) {
    case vmodeMedia:
        return pkMedia;
    case vmodeWeb:
        return pkWeb;
    case vmodeText:
        return pkText;
    default:
        return pkHex;
    }
}

QString DecodePreviewText(const QByteArray& bytes, bool truncated)
{
    // A byte-order mark names the encoding for the whole prefix.
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(bytes);
    }
    // A decoder that keeps its state leaves a sequence cut at the end pending instead of
    // reporting it; an untruncated text must end on a whole character.
    QStringDecoder utf8(QStringConverter::Utf8,
        truncated ? QStringConverter::Flag::Default : QStringConverter::Flag::Stateless);
    // Example: a truncated prefix ending in two bytes of a three-byte character decodes without
    // error, with those bytes left out. Untruncated, the same bytes set the error and Latin-1 is
    // used.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    // Latin-1 maps every byte to one character, so this cannot fail.
    return QString::fromLatin1(bytes);
}
