package apdutest.probe;

import java.io.IOException;
import java.security.UnrecoverableKeyException;
import javax.smartcardio.Card;

/**
 * The bodies of the library's native methods over a token whose file system, PIN and token
 * information live in memory, from the test-only JNI library named by the system property
 * apdutest.probe. The token's sender is the library's javax.smartcardio sender over the card
 * given to open.
 */
public final class MemoryBridge {
    static {
        System.load(System.getProperty("apdutest.probe"));
    }

    private MemoryBridge() {}

    public static native long open(Card card);

    /**
     * A token whose serial number is read from the card in two exchanges: 80 CA 00 01 00, then
     * 80 CA 00 02 00, the data of each answer (status 90 xx) making one part of it.
     */
    public static native long openCardRead(Card card);

    public static native void makeDir(long handle, int[] path);

    /** A file readable and writable under the user PIN (reference 02). */
    public static native void makeFile(long handle, int[] path, byte[] content);

    /** Null when there is no such file. */
    public static native byte[] content(long handle, int[] path);

    /** {type, size, read access, write access}, or null when there is no such object. */
    public static native int[] info(long handle, int[] path);

    public static native void setSerial(long handle, byte[] id);

    public static native void setPin(long handle, byte[] pin, int triesLeft);

    public static native byte[] pin(long handle);

    public static native void setSpaceLimit(long handle, int bytes);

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
