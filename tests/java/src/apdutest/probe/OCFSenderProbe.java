package apdutest.probe;

/**
 * The OpenCard Framework sender of libCorvex on its own, from the test-only JNI library named
 * by the system property apdutest.ocfprobe. The card service may be any object: the sender
 * finds what it needs by name and type. Results are those of the javax.smartcardio sender's
 * probe.
 */
public final class OCFSenderProbe {
    static {
        System.load(System.getProperty("apdutest.ocfprobe"));
    }

    private OCFSenderProbe() {}

    /**
     * One command through a sender made over the service for it, into a zero-filled answer
     * buffer of the given size.
     */
    public static SenderProbe.Result exchange(Object service, byte[] command, int answerSize) {
        byte[][] answer = new byte[1][];
        long raised = exchange(service, command, answerSize, answer);
        return new SenderProbe.Result(raised, answer[0]);
    }

    private static native long exchange(Object service, byte[] command, int answerSize,
                                        byte[][] answer);

    /**
     * The same command `count` times through one sender, each into a fresh 258-byte answer
     * buffer; gives how many exchanges raised nothing.
     */
    public static native int repeat(Object service, byte[] command, int count);

    /**
     * One sender made over the first service, then the command sent once through each
     * service in turn, as successive native calls bind theirs; results as for
     * SenderProbe.sendThrough.
     */
    public static SenderProbe.Result[] sendThrough(Object[] services, byte[] command) {
        return SenderProbe.results(services.length,
                                   answers -> sendThrough(services, command, answers));
    }

    private static native long[] sendThrough(Object[] services, byte[] command, byte[][] answers);

    public static native byte[] atr(Object service);

    /** A reader control request: what it raised, and the output buffer (01 02 03 04 before). */
    public static SenderProbe.Result control(Object service, int code) {
        byte[][] out = new byte[1][];
        long raised = control(service, code, out);
        return new SenderProbe.Result(raised, out[0]);
    }

    private static native long control(Object service, int code, byte[][] out);

    /**
     * A sender made over `service` is handed `other` for a call, then sends the command
     * through whatever binding stands; gives the code the binding raised, or -1.
     */
    public static native long bindAndSend(Object service, Object other, byte[] command);
}
