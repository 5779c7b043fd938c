package ru.brennic.quorvel.morvane.rvk.j6cf;

import java.io.IOException;
import java.security.UnrecoverableKeyException;
import javax.smartcardio.Card;

/**
 * The native methods of libCorvexJ6CF as the Java provider declares them. Here it is test
 * code: the library is loaded from the path in the system property corvexj6cf.library, or by
 * name from java.library.path when the property is not set.
 */
public final class CorvexJ6CF {
    static {
        String path = System.getProperty("corvexj6cf.library");
        if (path != null) {
            System.load(path);
        } else {
            System.loadLibrary("CorvexJ6CF");
        }
    }

    private CorvexJ6CF() {}

    public static native long createToken(Card card) throws IOException;

    public static native void destroyToken(Card card, long handle) throws IOException;

    public static native void Login(Card card, long handle, char[] pin)
            throws IOException, UnrecoverableKeyException;

    public static native void Logout(Card card, long handle) throws IOException;

    public static native String getTokenSerial(Card card, long handle) throws IOException;

    public static native String getDirList(Card card, long handle) throws IOException;

    public static native void openDir(Card card, long handle, String name, boolean create)
            throws IOException;

    public static native void closeDir(Card card, long handle, boolean remove) throws IOException;

    public static native void deleteFile(Card card, long handle, int file) throws IOException;

    public static native void storeFile(Card card, long handle, int file, byte[] data, boolean flag)
            throws IOException;

    public static native int getFileSize(Card card, long handle, int file) throws IOException;

    public static native void readFile(Card card, long handle, int file, int ignored, byte[] buffer)
            throws IOException;

    public static native void changePin(Card card, long handle, char[] oldPin, char[] newPin)
            throws IOException, UnrecoverableKeyException;
}
