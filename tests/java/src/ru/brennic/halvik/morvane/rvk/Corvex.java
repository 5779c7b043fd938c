package ru.brennic.halvik.morvane.rvk;

import java.io.IOException;
import java.security.UnrecoverableKeyException;
import opencard.core.service.CardService;
import opencard.core.service.CardServiceException;

/**
 * The native methods of libCorvex as the Java provider declares them, over an OpenCard
 * Framework card service. Here it is test code: the library is loaded from the path in the
 * system property corvex.library, or by name from java.library.path when the property is not
 * set. Failures without a card error code arrive as CardServiceException "Unknown error".
 */
public final class Corvex {
    static {
        String path = System.getProperty("corvex.library");
        if (path != null) {
            System.load(path);
        } else {
            System.loadLibrary("Corvex");
        }
    }

    private Corvex() {}

    public static native long createToken(CardService service)
            throws IOException, CardServiceException;

    public static native void destroyToken(CardService service, long handle)
            throws IOException, CardServiceException;

    public static native void Login(CardService service, long handle, char[] pin)
            throws IOException, UnrecoverableKeyException, CardServiceException;

    public static native void Logout(CardService service, long handle)
            throws IOException, CardServiceException;

    public static native String getTokenSerial(CardService service, long handle)
            throws IOException, CardServiceException;

    public static native String getDirList(CardService service, long handle)
            throws IOException, CardServiceException;

    public static native void openDir(CardService service, long handle, String name,
                                      boolean create) throws IOException, CardServiceException;

    public static native void closeDir(CardService service, long handle, boolean remove)
            throws IOException, CardServiceException;

    public static native void deleteFile(CardService service, long handle, int file)
            throws IOException, CardServiceException;

    public static native void storeFile(CardService service, long handle, int file, byte[] data,
                                        boolean flag) throws IOException, CardServiceException;

    public static native int getFileSize(CardService service, long handle, int file)
            throws IOException, CardServiceException;

    public static native void readFile(CardService service, long handle, int file, int ignored,
                                       byte[] buffer) throws IOException, CardServiceException;

    public static native void changePin(CardService service, long handle, char[] oldPin,
                                        char[] newPin)
            throws IOException, UnrecoverableKeyException, CardServiceException;
}
