package apdutest.pcsc;

import apdutest.walk.ProviderWalk;
import java.io.IOException;
import java.util.List;
import javax.smartcardio.Card;
import javax.smartcardio.CardException;
import javax.smartcardio.CardTerminal;
import javax.smartcardio.TerminalFactory;

/**
 * One slot of the emulator's virtual reader, reached the way the provider reaches a card:
 * javax.smartcardio's own PC/SC provider from TerminalFactory.getDefault(), through pcscd.
 * pcscd names the slots after the reader (system property apdutest.pcsc.reader) with
 * " 00 00" and " 00 01".
 */
public final class VirtualReader implements AutoCloseable {
    private static final long CARD_WAIT_MS = 10_000;

    private final EmulatorControl control;
    private final int slot;
    private final CardTerminal terminal;
    private Card connected;

    private VirtualReader(EmulatorControl control, int slot) throws CardException {
        this.control = control;
        this.slot = slot;
        String name = System.getProperty("apdutest.pcsc.reader") + " 00 0" + slot;
        this.terminal = TerminalFactory.getDefault().terminals().getTerminal(name);
        if (terminal == null) {
            throw new IllegalStateException("pcscd knows no reader \"" + name + "\"");
        }
    }

    /** Slot 0 or 1, with a control connection to the emulator of its own. */
    public static VirtualReader open(int slot) throws IOException, CardException {
        EmulatorControl control = EmulatorControl.connect();
        try {
            return new VirtualReader(control, slot);
        } catch (RuntimeException | CardException e) {
            control.close();
            throw e;
        }
    }

    public CardTerminal terminal() {
        return terminal;
    }

    /**
     * A fresh card of the family in the slot. The reader is reset once, so that pcscd reads
     * the new card's ATR, and the commands the old card received are dropped.
     */
    public void insert(String family) throws IOException, CardException {
        disconnect();
        control.insert(slot, family);
        if (!terminal.waitForCardPresent(CARD_WAIT_MS)) {
            throw new IllegalStateException("no card in " + terminal.getName());
        }
        terminal.connect("*").disconnect(true);
        control.transcript(slot);
    }

    /** A new connection to the card (protocol "*", "T=0" or "T=1"); the previous one ends. */
    public synchronized Card connect(String protocol) throws CardException {
        disconnect();
        connected = terminal.connect(protocol);
        return connected;
    }

    /** Connections for the provider's walk: a new one for every token. */
    public ProviderWalk.CardSource source() {
        return () -> connect("*");
    }

    /** The commands the card received since the last call. */
    public List<String> transcript() throws IOException {
        return control.transcript(slot);
    }

    /** The card answers exactly this command with exactly these bytes (hex) from now on. */
    public void answer(String command, String answer) throws IOException {
        control.answer(slot, command, answer);
    }

    /** The card answers a SELECT of the AID (hex) without Le with 6C and this Le. */
    public void wantLeOnSelect(String aid, int le) throws IOException {
        control.wantLeOnSelect(slot, aid, le);
    }

    public synchronized void disconnect() throws CardException {
        if (connected != null) {
            Card card = connected;
            connected = null;
            card.disconnect(false);
        }
    }

    @Override
    public void close() throws CardException, IOException {
        try {
            disconnect();
        } finally {
            control.close();
        }
    }
}
