package kx.util.internal;

import java.io.ByteArrayInputStream;
import java.math.BigInteger;
import java.security.cert.Certificate;
import java.security.cert.CertificateException;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Who signed a DLL: the subject of the signer's certificate in its Authenticode signature (a
 * PKCS#7 SignedData). The signature is read, not verified: Windows checks the certificate chain
 * and the file's hash when a policy asks it to.
 */
final class Authenticode {
    private Authenticode() {}

    /** The signature cannot be read as a PKCS#7 SignedData holding the signer's certificate. */
    static final class Unreadable extends Exception {
        private static final long serialVersionUID = 1L;

        Unreadable(String why) { super(why); }
    }

    /**
     * The signer's certificate: the one the first SignerInfo names by issuer and serial number;
     * when that cannot be told, the leaf (the certificate that issued none of the others).
     */
    static X509Certificate signer(byte[] signedData) throws Unreadable {
        List<X509Certificate> certificates = new ArrayList<X509Certificate>();
        try {
            for (Certificate c : CertificateFactory.getInstance("X.509").generateCertificates(
                     new ByteArrayInputStream(signedData))) {
                if (c instanceof X509Certificate) certificates.add((X509Certificate)c);
            }
        } catch (CertificateException | RuntimeException e) {
            throw new Unreadable("not a PKCS#7 signature with certificates (" + e.getMessage() + ")");
        }
        if (certificates.isEmpty()) throw new Unreadable("a signature without the signer's certificate");
        byte[][] issuerAndSerial = signerIdentifier(signedData);
        if (issuerAndSerial != null) {
            BigInteger serial = new BigInteger(issuerAndSerial[1]);
            for (X509Certificate c : certificates) {
                if (c.getSerialNumber().equals(serial)
                    && Arrays.equals(c.getIssuerX500Principal().getEncoded(), issuerAndSerial[0])) {
                    return c;
                }
            }
        }
        for (X509Certificate c : certificates) {
            boolean issuedAnother = false;
            for (X509Certificate other : certificates) {
                issuedAnother |= other != c && other.getIssuerX500Principal().equals(c.getSubjectX500Principal());
            }
            if (!issuedAnother) return c;
        }
        return certificates.get(0);
    }

    // The first SignerInfo's issuer (its whole DER Name) and serial number (the INTEGER's bytes):
    //   ContentInfo ::= SEQUENCE { contentType OID, content [0] EXPLICIT SignedData }
    //   SignedData ::= SEQUENCE { version, digestAlgorithms SET, contentInfo SEQUENCE,
    //                  certificates [0] IMPLICIT OPTIONAL, crls [1] IMPLICIT OPTIONAL, signerInfos SET }
    //   SignerInfo ::= SEQUENCE { version, sid IssuerAndSerialNumber SEQUENCE { issuer Name, serial INTEGER }, ... }
    // Null when the structure is not that (a subject key identifier as sid, damage).
    static byte[][] signerIdentifier(byte[] der) {
        try {
            Der contentInfo = new Der(der, 0, der.length).enter(0x30);
            contentInfo.skip(0x06);
            Der signedData = contentInfo.enter(0xa0).enter(0x30);
            signedData.skip(0x02);
            signedData.skip(0x31);
            signedData.skip(0x30);
            if (signedData.peek() == 0xa0) signedData.skip(0xa0);
            if (signedData.peek() == 0xa1) signedData.skip(0xa1);
            Der signerInfo = signedData.enter(0x31).enter(0x30);
            signerInfo.skip(0x02);
            Der sid = signerInfo.enter(0x30);
            int nameStart = sid.at;
            sid.skip(0x30);
            byte[] issuer = Arrays.copyOfRange(der, nameStart, sid.at);
            Der serial = sid.enter(0x02);
            return new byte[][] {issuer, Arrays.copyOfRange(der, serial.at, serial.end)};
        } catch (IllegalArgumentException damaged) {
            return null;
        }
    }

    /** A DER reader over bytes[at, end): each step checks the tag and stays within bounds. */
    private static final class Der {
        final byte[] bytes;
        int at;
        final int end;

        Der(byte[] bytes, int at, int end) {
            this.bytes = bytes;
            this.at = at;
            this.end = end;
        }

        int peek() { return at < end ? bytes[at] & 0xff : -1; }

        /** The contents of the next element, which must carry this tag; moves past it. */
        Der enter(int tag) {
            if (peek() != tag) throw new IllegalArgumentException("tag " + peek() + ", expected " + tag);
            int lengthAt = at + 1;
            if (lengthAt >= end) throw new IllegalArgumentException("truncated");
            int first = bytes[lengthAt] & 0xff;
            long length;
            int contents;
            if (first < 0x80) {
                length = first;
                contents = lengthAt + 1;
            } else {
                int count = first & 0x7f;
                if (count == 0 || count > 4 || lengthAt + count >= end) throw new IllegalArgumentException("length");
                length = 0;
                for (int i = 1; i <= count; i++) length = length << 8 | (bytes[lengthAt + i] & 0xff);
                contents = lengthAt + 1 + count;
            }
            if (length > end - contents) throw new IllegalArgumentException("runs past its container");
            at = contents + (int)length;
            return new Der(bytes, contents, at);
        }

        void skip(int tag) { enter(tag); }
    }
}
