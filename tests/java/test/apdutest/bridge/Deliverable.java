package apdutest.bridge;

import apdutest.cards.SimulatedCard;
import apdutest.cards.SimulatedCardService;
import apdutest.cards.SmartcardioCardService;
import apdutest.walk.WalkFamily.Failure;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.util.List;
import javax.smartcardio.Card;
import opencard.core.service.CardService;
import opencard.core.service.CardServiceException;
import ru.brennic.halvik.morvane.rvk.Corvex;
import ru.brennic.quorvel.morvane.rvk.j6cf.CorvexJ6CF;

/**
 * One of the two libraries the provider loads, with its thirteen native methods called on a
 * card: CorvexJ6CF takes the javax.smartcardio card itself, Corvex an OpenCard Framework card
 * service over it (a new one for every call, as nothing obliges the provider to keep one).
 * Beside the methods, what differs between the two as Java sees it.
 */
public abstract class Deliverable {
    public static final Deliverable CORVEX_J6CF = new J6CF();
    public static final Deliverable CORVEX = new OCF();
    public static final List<Deliverable> ALL = List.of(CORVEX_J6CF, CORVEX);

    private final String name;
    /** The exception of every failure without a card error code, "Unknown error". */
    public final Class<? extends Exception> unknownFailure;
    /** What createToken raises on a card where no probed applet answers. */
    public final Failure noApplet;
    /** The code of an exchange whose Java side failed (the channel threw or gave nothing). */
    public final int exchangeFailure;
    /** What a call on a token raises when it is given no card (or card service). */
    public final Failure noCard;

    private Deliverable(String name, Class<? extends Exception> unknownFailure, Failure noApplet,
                        int exchangeFailure, Failure noCard) {
        this.name = name;
        this.unknownFailure = unknownFailure;
        this.noApplet = noApplet;
        this.exchangeFailure = exchangeFailure;
        this.noCard = noCard;
    }

    @Override
    public String toString() {
        return name;
    }

    /** The library of this name, CorvexJ6CF or Corvex. */
    public static Deliverable named(String name) {
        for (Deliverable d : ALL) {
            if (d.name.equals(name)) {
                return d;
            }
        }
        throw new IllegalArgumentException("no library named " + name + "; there are " + ALL);
    }

    public abstract long createToken(Card card) throws Exception;

    public abstract void destroyToken(Card card, long handle) throws Exception;

    public abstract void Login(Card card, long handle, char[] pin) throws Exception;

    public abstract void Logout(Card card, long handle) throws Exception;

    public abstract String getTokenSerial(Card card, long handle) throws Exception;

    public abstract String getDirList(Card card, long handle) throws Exception;

    public abstract void openDir(Card card, long handle, String name, boolean create)
            throws Exception;

    public abstract void closeDir(Card card, long handle, boolean remove)
            throws Exception;

    public abstract void deleteFile(Card card, long handle, int file) throws Exception;

    public abstract void storeFile(Card card, long handle, int file, byte[] data,
                                   boolean flag) throws Exception;

    public abstract int getFileSize(Card card, long handle, int file) throws Exception;

    public abstract void readFile(Card card, long handle, int file, int ignored,
                                  byte[] buffer) throws Exception;

    public abstract void changePin(Card card, long handle, char[] oldPin, char[] newPin)
            throws Exception;

    private static final class J6CF extends Deliverable {
        J6CF() {
            super("CorvexJ6CF", IOException.class,
                  new Failure(IOException.class, "Smart card error with code 0xffff"), 0xFFFF,
                  new Failure(IOException.class, Expect.UNKNOWN));
        }

        @Override
        public long createToken(Card card) throws Exception {
            return CorvexJ6CF.createToken(card);
        }

        @Override
        public void destroyToken(Card card, long handle) throws Exception {
            CorvexJ6CF.destroyToken(card, handle);
        }

        @Override
        public void Login(Card card, long handle, char[] pin) throws Exception {
            CorvexJ6CF.Login(card, handle, pin);
        }

        @Override
        public void Logout(Card card, long handle) throws Exception {
            CorvexJ6CF.Logout(card, handle);
        }

        @Override
        public String getTokenSerial(Card card, long handle) throws Exception {
            return CorvexJ6CF.getTokenSerial(card, handle);
        }

        @Override
        public String getDirList(Card card, long handle) throws Exception {
            return CorvexJ6CF.getDirList(card, handle);
        }

        @Override
        public void openDir(Card card, long handle, String name, boolean create)
                throws Exception {
            CorvexJ6CF.openDir(card, handle, name, create);
        }

        @Override
        public void closeDir(Card card, long handle, boolean remove) throws Exception {
            CorvexJ6CF.closeDir(card, handle, remove);
        }

        @Override
        public void deleteFile(Card card, long handle, int file) throws Exception {
            CorvexJ6CF.deleteFile(card, handle, file);
        }

        @Override
        public void storeFile(Card card, long handle, int file, byte[] data,
                              boolean flag) throws Exception {
            CorvexJ6CF.storeFile(card, handle, file, data, flag);
        }

        @Override
        public int getFileSize(Card card, long handle, int file) throws Exception {
            return CorvexJ6CF.getFileSize(card, handle, file);
        }

        @Override
        public void readFile(Card card, long handle, int file, int ignored,
                             byte[] buffer) throws Exception {
            CorvexJ6CF.readFile(card, handle, file, ignored, buffer);
        }

        @Override
        public void changePin(Card card, long handle, char[] oldPin, char[] newPin)
                throws Exception {
            CorvexJ6CF.changePin(card, handle, oldPin, newPin);
        }
    }

    private static final class OCF extends Deliverable {
        OCF() {
            super("Corvex", CardServiceException.class,
                  new Failure(FileNotFoundException.class, "Not enough storage space"), 0x6B00,
                  new Failure(IOException.class, "Smart card error with code 0x6b00"));
        }

        private static CardService service(Card card) {
            if (card == null) {
                return null;
            }
            return card instanceof SimulatedCard
                ? new SimulatedCardService((SimulatedCard) card) : new SmartcardioCardService(card);
        }

        @Override
        public long createToken(Card card) throws Exception {
            return Corvex.createToken(service(card));
        }

        @Override
        public void destroyToken(Card card, long handle) throws Exception {
            Corvex.destroyToken(service(card), handle);
        }

        @Override
        public void Login(Card card, long handle, char[] pin) throws Exception {
            Corvex.Login(service(card), handle, pin);
        }

        @Override
        public void Logout(Card card, long handle) throws Exception {
            Corvex.Logout(service(card), handle);
        }

        @Override
        public String getTokenSerial(Card card, long handle) throws Exception {
            return Corvex.getTokenSerial(service(card), handle);
        }

        @Override
        public String getDirList(Card card, long handle) throws Exception {
            return Corvex.getDirList(service(card), handle);
        }

        @Override
        public void openDir(Card card, long handle, String name, boolean create)
                throws Exception {
            Corvex.openDir(service(card), handle, name, create);
        }

        @Override
        public void closeDir(Card card, long handle, boolean remove) throws Exception {
            Corvex.closeDir(service(card), handle, remove);
        }

        @Override
        public void deleteFile(Card card, long handle, int file) throws Exception {
            Corvex.deleteFile(service(card), handle, file);
        }

        @Override
        public void storeFile(Card card, long handle, int file, byte[] data,
                              boolean flag) throws Exception {
            Corvex.storeFile(service(card), handle, file, data, flag);
        }

        @Override
        public int getFileSize(Card card, long handle, int file) throws Exception {
            return Corvex.getFileSize(service(card), handle, file);
        }

        @Override
        public void readFile(Card card, long handle, int file, int ignored,
                             byte[] buffer) throws Exception {
            Corvex.readFile(service(card), handle, file, ignored, buffer);
        }

        @Override
        public void changePin(Card card, long handle, char[] oldPin, char[] newPin)
                throws Exception {
            Corvex.changePin(service(card), handle, oldPin, newPin);
        }
    }
}
